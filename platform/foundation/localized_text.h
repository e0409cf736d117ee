// The text services the screens' lists sort and index by: the file-name
// ordering of the current locale (letter case ignored, digit runs compared
// by their numeric value), transliteration into Latin letters without
// diacritics, upper-casing, the first user-perceived character and canonical
// composition. Texts are UTF-8; ill-formed bytes read as U+FFFD.
//
// Built on ICU. The collator and the transliterator are costly to make: each
// thread keeps its own collator and makes a new one when the process's locale
// changed; the process has one transliterator, made at its first use (a text
// of plain ASCII needs none), whose uses take turns.
#ifndef PLATFORM_FOUNDATION_LOCALIZED_TEXT_H_
#define PLATFORM_FOUNDATION_LOCALIZED_TEXT_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform::foundation {

// -1, 0 or 1 as |a| sorts before, with or after |b|. Texts that differ only
// in letter case or width compare as equal. The POSIX locale sorts by the
// language-neutral order, not by code points.
int LocalizedStandardCompare(std::string_view a, std::string_view b);

// Any script written in Latin letters, then every combining mark removed:
// "张三" gives "zhang san", "éclair" gives "eclair".
std::string TransformToLatinStrippingDiacritics(std::string_view text);

// Uppercased(TransformToLatinStrippingDiacritics(text)), in one conversion.
std::string LatinCapitals(std::string_view text);

// Makes the transliterator, its Chinese rules included, on a thread of its
// own at a low priority, so that its first use need not wait for all of it.
// For a program about to need it; what is already made is not made again.
void PrepareLatinTransform();

// While a preparation is still under way, keeps |prepared| to be run on the
// preparing thread once it is done and says true: a use meanwhile would wait
// for it. Otherwise says false and drops |prepared|.
bool WhenLatinTransformPrepared(std::function<void()> prepared);

// Upper case by the language-neutral rules ("ß" gives "SS").
std::string Uppercased(std::string_view text);

// The first grapheme cluster, empty for an empty text.
std::string FirstGrapheme(std::string_view text);

// Canonical composition (NFC): canonically equivalent texts give equal bytes.
std::string CanonicalComposition(std::string_view text);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_LOCALIZED_TEXT_H_
