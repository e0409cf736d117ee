// The shell's text rules: what counts as white space and line breaks when an
// address or a page's text is trimmed, and how bytes that may not be UTF-8
// become text.
#ifndef QUORVEL_APPSHELL_LOADERS_QUORVELTEXT_H_
#define QUORVEL_APPSHELL_LOADERS_QUORVELTEXT_H_

#include <string>
#include <string_view>

// |text| without the Unicode white space (line breaks included) at either end.
// Bytes that are not UTF-8 count as text, never as white space.
std::string QuorvelTrimmed(std::string_view text);

// |bytes| read as UTF-8, each invalid or cut-off sequence replaced by U+FFFD.
std::string QuorvelDecodeUTF8Lossy(std::string_view bytes);

#endif  // QUORVEL_APPSHELL_LOADERS_QUORVELTEXT_H_
