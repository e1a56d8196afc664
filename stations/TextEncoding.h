// Schedule files come as UTF-8 or as Windows-1252; both end up as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace varnox {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 to UTF-8; the five bytes the code page leaves unassigned become U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);

// The bytes as they are when they are valid UTF-8 (a leading byte-order mark dropped),
// otherwise read as Windows-1252.
std::string DecodeScheduleText(std::string_view bytes);

}  // namespace varnox
