/*
 * Tells whether one UTF-8 text holds another when capitals and small letters count as the same.
 * HoldsFolded decodes both texts into code points, folds each through FoldCase and looks for the
 * one sequence inside the other. FoldCase answers ASCII by arithmetic and looks up the rest of the
 * range in a constant table of runs. Each code point folds to exactly one other or to itself, so
 * "ß" does not match "ss".
 */
#include "stations/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace varnox {

namespace {

// Code points first...last, every `step`th, fold to themselves + delta: Unicode's
// CaseFolding.txt, statuses C and S, over the ranges FoldCase names, in order.
struct FoldRun {
    // Both ends belong to the run. They are 16 bits wide, so the table cannot name a code point
    // above 0xFFFF, and FoldCase returns those unchanged.
    char16_t first;
    char16_t last;
    // Signed, since some letters fold downwards: 0x0178 with -121 gives 0x00FF.
    std::int16_t delta;
    std::uint8_t step;  // 1: each one; 2: capital and small letters alternate
};

// Has to stay sorted by first, with no overlaps, because FoldCase searches it by halves. A code
// point in no run folds to itself.
constexpr FoldRun Runs[] = {
    {0x0041, 0x005A, 32, 1}, {0x00B5, 0x00B5, 775, 1}, {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2}, {0x0132, 0x0136, 1, 2}, {0x0139, 0x0147, 1, 2}, {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1}, {0x0179, 0x017D, 1, 2}, {0x017F, 0x017F, -268, 1}, {0x0181, 0x0181, 210, 1},
    {0x0182, 0x0184, 1, 2}, {0x0186, 0x0186, 206, 1}, {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 205, 1},
    {0x018B, 0x018B, 1, 1}, {0x018E, 0x018E, 79, 1}, {0x018F, 0x018F, 202, 1}, {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 205, 1}, {0x0194, 0x0194, 207, 1}, {0x0196, 0x0196, 211, 1},
    {0x0197, 0x0197, 209, 1}, {0x0198, 0x0198, 1, 1}, {0x019C, 0x019C, 211, 1}, {0x019D, 0x019D, 213, 1},
    {0x019F, 0x019F, 214, 1}, {0x01A0, 0x01A4, 1, 2}, {0x01A6, 0x01A6, 218, 1}, {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1}, {0x01AC, 0x01AC, 1, 1}, {0x01AE, 0x01AE, 218, 1}, {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 217, 1}, {0x01B3, 0x01B5, 1, 2}, {0x01B7, 0x01B7, 219, 1}, {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1}, {0x01C4, 0x01C4, 2, 1}, {0x01C5, 0x01C5, 1, 1}, {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1}, {0x01CA, 0x01CA, 2, 1}, {0x01CB, 0x01DB, 1, 2}, {0x01DE, 0x01EE, 1, 2},
    {0x01F1, 0x01F1, 2, 1}, {0x01F2, 0x01F4, 1, 2}, {0x01F6, 0x01F6, -97, 1}, {0x01F7, 0x01F7, -56, 1},
    {0x01F8, 0x021E, 1, 2}, {0x0220, 0x0220, -130, 1}, {0x0222, 0x0232, 1, 2}, {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1}, {0x023D, 0x023D, -163, 1}, {0x023E, 0x023E, 10792, 1}, {0x0241, 0x0241, 1, 1},
    {0x0243, 0x0243, -195, 1}, {0x0244, 0x0244, 69, 1}, {0x0245, 0x0245, 71, 1}, {0x0246, 0x024E, 1, 2},
    {0x0345, 0x0345, 116, 1}, {0x0370, 0x0372, 1, 2}, {0x0376, 0x0376, 1, 1}, {0x037F, 0x037F, 116, 1},
    {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1}, {0x038C, 0x038C, 64, 1}, {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1}, {0x03A3, 0x03AB, 32, 1}, {0x03C2, 0x03C2, 1, 1}, {0x03CF, 0x03CF, 8, 1},
    {0x03D0, 0x03D0, -30, 1}, {0x03D1, 0x03D1, -25, 1}, {0x03D5, 0x03D5, -15, 1}, {0x03D6, 0x03D6, -22, 1},
    {0x03D8, 0x03EE, 1, 2}, {0x03F0, 0x03F0, -54, 1}, {0x03F1, 0x03F1, -48, 1}, {0x03F4, 0x03F4, -60, 1},
    {0x03F5, 0x03F5, -64, 1}, {0x03F7, 0x03F7, 1, 1}, {0x03F9, 0x03F9, -7, 1}, {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, -130, 1}, {0x0400, 0x040F, 80, 1}, {0x0410, 0x042F, 32, 1}, {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2}, {0x04C0, 0x04C0, 15, 1}, {0x04C1, 0x04CD, 1, 2}, {0x04D0, 0x052E, 1, 2},
    {0x0531, 0x0556, 48, 1}, {0x1E00, 0x1E94, 1, 2}, {0x1E9B, 0x1E9B, -58, 1}, {0x1E9E, 0x1E9E, -7615, 1},
    {0x1EA0, 0x1EFE, 1, 2}, {0x1F08, 0x1F0F, -8, 1}, {0x1F18, 0x1F1D, -8, 1}, {0x1F28, 0x1F2F, -8, 1},
    {0x1F38, 0x1F3F, -8, 1}, {0x1F48, 0x1F4D, -8, 1}, {0x1F59, 0x1F5F, -8, 2}, {0x1F68, 0x1F6F, -8, 1},
    {0x1F88, 0x1F8F, -8, 1}, {0x1F98, 0x1F9F, -8, 1}, {0x1FA8, 0x1FAF, -8, 1}, {0x1FB8, 0x1FB9, -8, 1},
    {0x1FBA, 0x1FBB, -74, 1}, {0x1FBC, 0x1FBC, -9, 1}, {0x1FBE, 0x1FBE, -7173, 1}, {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1}, {0x1FD8, 0x1FD9, -8, 1}, {0x1FDA, 0x1FDB, -100, 1}, {0x1FE8, 0x1FE9, -8, 1},
    {0x1FEA, 0x1FEB, -112, 1}, {0x1FEC, 0x1FEC, -7, 1}, {0x1FF8, 0x1FF9, -128, 1}, {0x1FFA, 0x1FFB, -126, 1},
    {0x1FFC, 0x1FFC, -9, 1},
};

// One code point from the UTF-8 at `at`, moved past it. A byte that starts no valid
// sequence comes back as a value above Unicode's range, so it matches only itself.
char32_t NextCodePoint(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs a sequence of this length; anything below it is an overlong
    // form, such as C0 80 for zero, and is refused.
    char32_t lowest = 0;
    if (b < 0x80) {
        ++at;
        return b;
    }
    if ((b & 0xE0) == 0xC0)
        length = 2, c = b & 0x1F, lowest = 0x80;
    else if ((b & 0xF0) == 0xE0)
        length = 3, c = b & 0x0F, lowest = 0x800;
    else if ((b & 0xF8) == 0xF0)
        length = 4, c = b & 0x07, lowest = 0x10000;
    // The length is checked before any following byte is read, so a sequence cut off by the end of
    // the text is invalid. A stray continuation byte leaves length at 0 and fails here too.
    bool valid = length != 0 && at + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (byte(at + k) & 0xC0) == 0x80;
        c = (c << 6) | (byte(at + k) & 0x3F);
    }
    if (!valid || c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        // Steps over one byte only, so a good character after a broken start is still found: E2 41
        // gives 0x1100E2 and then "A".
        ++at;
        return 0x110000 + b;
    }
    at += length;
    return c;
}

std::vector<char32_t> Folded(std::string_view text)
{
    std::vector<char32_t> folded;
    // A code point takes at least one byte, so this room is enough and the vector does not grow
    // again.
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        folded.push_back(FoldCase(NextCodePoint(text, at)));
    return folded;
}

}  // namespace

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (c > 0xFFFF)
        return c;
    // The last run that begins at or below c.
    const auto after = std::upper_bound(std::begin(Runs), std::end(Runs), c,
                                        [](char32_t v, const FoldRun& run) { return v < run.first; });
    // Without a run at or below c there is nothing for std::prev to step back to.
    if (after == std::begin(Runs))
        return c;
    const FoldRun& run = *std::prev(after);
    // The run found may end before c, as for 0x00D7 after the run to 0x00D6. In a run of step 2,
    // 0x0100 folds to 0x0101, but 0x0101 is at an odd distance and is already small.
    if (c > run.last || (c - run.first) % run.step != 0)
        return c;
    // Added as signed numbers, so that a negative delta lowers the value.
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

// Decodes and folds both texts afresh at each call, so a caller testing many texts against one
// part pays for folding that part each time.
bool HoldsFolded(std::string_view text, std::string_view part)
{
    const std::vector<char32_t> folded = Folded(text);
    const std::vector<char32_t> wanted = Folded(part);
    // Compares whole code points, so a match cannot begin in the middle of a character: "ÀB" holds
    // "àb" because 0xC0 folds to 0xE0 and "B" to "b".
    return std::search(folded.begin(), folded.end(), wanted.begin(), wanted.end()) != folded.end();
}

}  // namespace varnox
