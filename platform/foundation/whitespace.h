// The white space rule of every text the app trims: Unicode's, not ASCII's.
// White space is the tab and the Unicode space separators (U+0020, U+00A0,
// U+1680, U+2000..U+200A, U+202F, U+205F, U+3000); line breaks are U+000A..
// U+000D, U+0085 and the line and paragraph separators U+2028 and U+2029.
// Texts are UTF-8; a byte that starts no well-formed character is never white
// space, so trimming stops there.
#ifndef PLATFORM_FOUNDATION_WHITESPACE_H_
#define PLATFORM_FOUNDATION_WHITESPACE_H_

#include <string>
#include <string_view>

namespace platform::foundation {

bool IsWhitespace(char32_t c);
bool IsWhitespaceOrNewline(char32_t c);

// |text| without white space at either end (line breaks stay).
std::string TrimmingWhitespace(std::string_view text);
// |text| without white space and line breaks at either end.
std::string TrimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_WHITESPACE_H_
