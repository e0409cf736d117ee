#include "Quorvel/SessionStore/QuorvelLocalizedText.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

#include "platform/foundation/localized_text.h"

namespace {

icu::UnicodeString FromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Made once: building either takes far longer than using it.
icu::BreakIterator* CharacterBreaks() {
  static std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return breaks.get();
}

// The collator of the current locale, made again only when the locale
// changes.
icu::Collator* NameCollator() {
  static std::string localeName;
  static std::unique_ptr<icu::Collator> collator;
  const icu::Locale& locale = icu::Locale::getDefault();
  if (!collator || localeName != locale.getName()) {
    UErrorCode status = U_ZERO_ERROR;
    // A process without a locale (LANG=C) gets POSIX order, which puts
    // every capital before every small letter: names then sort by the
    // root order instead.
    const bool posix = std::string_view(locale.getVariant()) == "POSIX";
    std::unique_ptr<icu::Collator> made(
        icu::Collator::createInstance(posix ? icu::Locale::getRoot() : locale, status));
    if (U_FAILURE(status) || !made) return nullptr;
    made->setStrength(icu::Collator::SECONDARY);
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator = std::move(made);
    localeName = locale.getName();
  }
  return collator.get();
}

}  // namespace

std::vector<size_t> QuorvelGraphemeBoundaries(std::string_view text) {
  std::vector<size_t> boundaries{0};
  if (text.empty()) return boundaries;
  icu::BreakIterator* breaks = CharacterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (breaks == nullptr || U_FAILURE(status)) {
    utext_close(utext);
    boundaries.push_back(text.size());
    return boundaries;
  }
  breaks->setText(utext, status);
  if (U_SUCCESS(status)) {
    // Offsets of a UTF-8 text are its byte offsets.
    for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
      boundaries.push_back(static_cast<size_t>(at));
    }
  }
  // The iterator keeps no pointer into the text once it has another.
  breaks->setText(icu::UnicodeString());
  utext_close(utext);
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

std::string QuorvelNameSortKey(std::string_view text) {
  icu::Collator* collator = NameCollator();
  if (collator == nullptr) return std::string(text);
  const icu::UnicodeString name = FromUTF8(text);
  std::string key(64, '\0');
  int32_t length = collator->getSortKey(name, reinterpret_cast<uint8_t*>(key.data()),
                                        static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(length));
    length = collator->getSortKey(name, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  // The key ends in a zero byte, which no other key byte is: drop it so
  // that a prefix sorts first.
  key.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
  return key;
}

std::string QuorvelLatinCapitals(std::string_view text) {
  return platform::foundation::LatinCapitals(text);
}

bool QuorvelContainsIgnoringCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || text.empty()) return false;
  icu::UnicodeString folded = FromUTF8(text);
  icu::UnicodeString foldedNeedle = FromUTF8(needle);
  folded.foldCase();
  foldedNeedle.foldCase();
  return folded.indexOf(foldedNeedle) >= 0;
}
