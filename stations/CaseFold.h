// Letters compared in either case: a search for "ÖSTERREICH" finds "Radio Österreich".
#pragma once

#include <string_view>

namespace varnox {

// Unicode's simple case folding (one letter for one, so "ß" stays "ß" and "ẞ" folds to it)
// for the alphabets of Europe's languages: U+0000...U+058F (Latin with its extensions A and
// B, Greek, Cyrillic, Armenian) and U+1E00...U+1FFF (Latin with more accents, Vietnamese's
// among them, and Greek with its accents). Every other code point is its own fold: compared
// as it stands. These are the folds Qt's case-insensitive comparison makes for the same letters.
char32_t FoldCase(char32_t c);

// Whether the UTF-8 text holds the part, each letter folded as above; an empty part is
// held by any text. A byte that is no UTF-8 matches only the same byte.
bool HoldsFolded(std::string_view text, std::string_view part);

}  // namespace varnox
