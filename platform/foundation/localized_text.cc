#include "platform/foundation/localized_text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>

namespace platform::foundation {
namespace {

icu::UnicodeString FromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string ToUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The C and POSIX locales come through as en_US_POSIX, whose collation puts
// every capital before every small letter; the neutral order suits them.
icu::Locale CollationLocale() {
  const icu::Locale& current = icu::Locale::getDefault();
  if (std::strcmp(current.getVariant(), "POSIX") == 0) return icu::Locale::getRoot();
  return current;
}

class ThreadCollator {
 public:
  const icu::Collator* get() {
    const icu::Locale locale = CollationLocale();
    if (collator_ == nullptr || locale != locale_) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
      if (U_FAILURE(status) || made == nullptr) return collator_.get();
      // Secondary strength: accents count, case and width do not.
      made->setStrength(icu::Collator::SECONDARY);
      made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
      collator_ = std::move(made);
      locale_ = locale;
    }
    return collator_.get();
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
  icu::Locale locale_;
};

icu::Transliterator* LatinTransliterator() {
  thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return transliterator.get();
}

}  // namespace

int LocalizedStandardCompare(std::string_view a, std::string_view b) {
  thread_local ThreadCollator collator;
  if (const icu::Collator* c = collator.get()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        c->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                       icu::StringPiece(b.data(), int32_t(b.size())), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  // Without ICU data, at least a stable total order.
  const int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

std::string TransformToLatinStrippingDiacritics(std::string_view text) {
  icu::Transliterator* t = LatinTransliterator();
  if (t == nullptr) return std::string(text);
  icu::UnicodeString u = FromUTF8(text);
  t->transliterate(u);
  return ToUTF8(u);
}

std::string Uppercased(std::string_view text) {
  icu::UnicodeString u = FromUTF8(text);
  u.toUpper(icu::Locale::getRoot());
  return ToUTF8(u);
}

std::string FirstGrapheme(std::string_view text) {
  const icu::UnicodeString u = FromUTF8(text);
  if (u.isEmpty()) return std::string();
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (breaks == nullptr) return ToUTF8(u.tempSubString(0, u.moveIndex32(0, 1)));
  breaks->setText(u);
  breaks->first();
  const int32_t end = breaks->next();
  return ToUTF8(u.tempSubString(0, end == icu::BreakIterator::DONE ? u.length() : end));
}

std::string CanonicalComposition(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || nfc == nullptr) return std::string(text);
  const icu::UnicodeString u = FromUTF8(text);
  icu::UnicodeString composed = nfc->normalize(u, status);
  if (U_FAILURE(status)) return std::string(text);
  return ToUTF8(composed);
}

}  // namespace platform::foundation
