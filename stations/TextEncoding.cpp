/*
 * Turns schedule bytes in either of two encodings into UTF-8. DecodeScheduleText checks the text
 * as a whole and goes line by line only when that fails, leaving the choice for each line to
 * DecodeLine. IsValidUtf8 decides both times, and a line it refuses goes through
 * Windows1252ToUtf8, which takes any byte.
 */
#include "stations/TextEncoding.h"

#include <cstdint>

#include "stations/TextLines.h"

namespace varnox {

namespace {

// 0x80...0x9F of Windows-1252; 0 where the code page assigns nothing.
constexpr char16_t High1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Writes at most three bytes, so c must not exceed U+FFFF; the table's values, U+FFFD and single
// bytes all fit. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // char may be signed, and a byte from 0x80 up would then compare as negative.
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        char32_t lowest = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, lowest = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, lowest = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, lowest = 0x10000;
        } else {
            // A continuation byte with no lead before it, or 0xF8 and above.
            return false;
        }
        // The text ends inside the sequence; checked first so that the loop below stays within
        // bytes.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // ED A0 80 decodes to 0xD800, a surrogate, and fails here.
        if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // An eighth more is only a starting guess; the string grows if many bytes expand.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            AppendUtf8(out, High1252[b - 0x80] != 0 ? High1252[b - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, b);  // 0xA0...0xFF are Latin-1's, which are Unicode's
    }
    return out;
}

std::string DecodeLine(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::string DecodeScheduleText(std::string_view bytes)
{
    // A byte-order mark says nothing of the lines after it: hand-edited files mix both.
    if (bytes.substr(0, 3) == Utf8ByteOrderMark)
        bytes.remove_prefix(3);
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    // LineAt's next lies past begin even for an empty line, so the loop ends.
    for (std::size_t begin = 0; begin < bytes.size();) {
        const TextLine line = LineAt(bytes, begin);
        text += DecodeLine(bytes.substr(line.begin, line.end - line.begin));
        // CR and LF are the same bytes in both encodings, so they are copied undecoded.
        text.append(bytes.substr(line.end, line.next - line.end));
        begin = line.next;
    }
    return text;
}

}  // namespace varnox
