// Schedule files come as UTF-8 or as Windows-1252, line by line; both end up as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace varnox {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 to UTF-8; the five bytes the code page leaves unassigned become U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// One line: as it is when it is valid UTF-8, otherwise read as Windows-1252.
std::string DecodeLine(std::string_view bytes);

// A leading byte-order mark dropped, then each line decoded on its own, so one hand-edited
// Windows-1252 line leaves the UTF-8 ones as they are. Line ends are kept.
std::string DecodeScheduleText(std::string_view bytes);

}  // namespace varnox
