#include "platform/foundation/localized_text.h"

#include <sys/resource.h>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

bool IsASCII(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The process's one transliterator into Latin. Making it, and the rules of
// each script the first time a text of that script comes (those of Chinese
// most of all), costs far more than any use, so it is made once and kept.
// One ICU transliterator is not for two threads at once: uses take turns.
class LatinTransform {
 public:
  static LatinTransform& Shared() {
    // Never destroyed: a preparation may still be running at exit.
    static LatinTransform* const shared = new LatinTransform;
    return *shared;
  }

  // Empty when ICU cannot make it.
  std::optional<icu::UnicodeString> Apply(icu::UnicodeString text) {
    std::call_once(made_, [this] {
      UErrorCode status = U_ZERO_ERROR;
      transliterator_.reset(icu::Transliterator::createInstance(
          "Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) transliterator_.reset();
    });
    if (transliterator_ == nullptr) return std::nullopt;
    std::lock_guard<std::mutex> turn(turn_);
    transliterator_->transliterate(text);
    return text;
  }

  void PreparationStarted() {
    std::lock_guard<std::mutex> lock(preparing_mutex_);
    ++preparing_;
  }

  void PreparationFinished() {
    std::vector<std::function<void()>> prepared;
    {
      std::lock_guard<std::mutex> lock(preparing_mutex_);
      if (--preparing_ > 0) return;
      prepared.swap(waiting_);
    }
    for (std::function<void()>& done : prepared) done();
  }

  bool WhenPrepared(std::function<void()> prepared) {
    std::lock_guard<std::mutex> lock(preparing_mutex_);
    if (preparing_ == 0) return false;
    waiting_.push_back(std::move(prepared));
    return true;
  }

 private:
  std::mutex preparing_mutex_;
  int preparing_ = 0;
  std::vector<std::function<void()>> waiting_;
  std::once_flag made_;
  std::unique_ptr<icu::Transliterator> transliterator_;
  std::mutex turn_;
};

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
  // Latin already, and without a mark to strip: every rule leaves it as it is.
  if (IsASCII(text)) return std::string(text);
  std::optional<icu::UnicodeString> latin = LatinTransform::Shared().Apply(FromUTF8(text));
  return latin ? ToUTF8(*latin) : std::string(text);
}

std::string LatinCapitals(std::string_view text) {
  if (IsASCII(text)) {
    std::string capitals(text);
    for (char& c : capitals) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return capitals;
  }
  icu::UnicodeString converted = FromUTF8(text);
  if (std::optional<icu::UnicodeString> latin = LatinTransform::Shared().Apply(converted)) {
    converted = std::move(*latin);
  }
  // Capitals of no language in particular: a Turkish dotless i must not
  // turn a Latin initial into something outside A to Z.
  converted.toUpper(icu::Locale::getRoot());
  return ToUTF8(converted);
}

void PrepareLatinTransform() {
  LatinTransform::Shared().PreparationStarted();
  // A thread of its own, behind the rest of the program's: a program that
  // prepares it early has other work for its cores, which nothing of this
  // need delay (what would wait for it can ask WhenLatinTransformPrepared).
  std::thread([] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    // A Chinese character, so that the Chinese rules are made too.
    LatinTransform::Shared().Apply(icu::UnicodeString(static_cast<UChar32>(0x4E2D)));
    LatinTransform::Shared().PreparationFinished();
  }).detach();
}

bool WhenLatinTransformPrepared(std::function<void()> prepared) {
  return LatinTransform::Shared().WhenPrepared(std::move(prepared));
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
