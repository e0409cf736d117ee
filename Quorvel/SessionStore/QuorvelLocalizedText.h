// The user-visible text rules the session store sorts, shortens, files and
// searches names by, on ICU: user-perceived characters (grapheme clusters),
// the current locale's collation for names (case-insensitive, digit runs by
// value), the transliteration to plain Latin capitals, and the locale's
// case-insensitive match. Texts are UTF-8. For the main thread only: the
// ICU objects behind them are made once and reused.
#ifndef QUORVEL_SESSIONSTORE_QUORVELLOCALIZEDTEXT_H_
#define QUORVEL_SESSIONSTORE_QUORVELLOCALIZEDTEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The byte offsets at which the user-perceived characters of |text| begin,
// followed by text.size(); {0} for an empty text. A character count is the
// result's size less one.
std::vector<size_t> QuorvelGraphemeBoundaries(std::string_view text);

// A key whose byte order is the current locale's order of names: case is
// ignored, accents are not, and runs of digits compare by their value.
// Equal names give equal keys.
std::string QuorvelNameSortKey(std::string_view text);

// |text| in Latin script (Chinese as pinyin), without diacritics, in capitals.
std::string QuorvelLatinCapitals(std::string_view text);

// Whether |text| contains |needle| when case is ignored; an empty needle is
// contained in nothing.
bool QuorvelContainsIgnoringCase(std::string_view text, std::string_view needle);

#endif  // QUORVEL_SESSIONSTORE_QUORVELLOCALIZEDTEXT_H_
