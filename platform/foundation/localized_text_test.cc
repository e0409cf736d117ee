/*
 * Checks the ICU-backed text functions against fixed strings and, for the Latin forms, against a
 * second transliterator built here. The ordering tests switch ICU's process-wide default locale
 * for the length of a block, and the functions under test must notice the switch by themselves.
 * The thread tests start preparations that run on detached threads and race them with ordinary
 * uses of the one shared transliterator.
 */
#include "platform/foundation/localized_text.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::foundation {
namespace {

// Puts the process's locale back when the test ends.
class ScopedLocale {
 public:
  // The old default is copied before setDefault replaces it. The default belongs to the whole
  // process, so comparisons on other threads would follow it too.
  explicit ScopedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~ScopedLocale() {
    // ICU functions do nothing when handed a status that already failed, so the way back starts
    // with a fresh one.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous_, status);
  }

 private:
  icu::Locale previous_;
};

// Only a negative result counts as "before": std::stable_sort needs a strict ordering, in which
// equal texts answer false both ways round.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return LocalizedStandardCompare(a, b) < 0;
  });
  return texts;
}

TEST(LocalizedText, ComparesDigitRunsByValueAndIgnoresCaseInEveryLocale) {
  // en_US_POSIX is the special case: its own collation puts capitals first, so "Zed" would come
  // before "apple" if the comparison did not turn to the root order.
  for (const char* locale : {"en_US_POSIX", "en_US", "zh_CN", "de_DE"}) {
    ScopedLocale scoped(locale);
    EXPECT_EQ(Sorted({"b", "A10", "a2", "a1"}), (std::vector<std::string>{"a1", "a2", "A10", "b"}))
        << locale;
    EXPECT_EQ(LocalizedStandardCompare("abc", "ABC"), 0) << locale;
    // Digit runs are weighed as numbers: 9 is less than 10, although "9" is greater than "0" as a
    // character and "010" has a leading zero.
    EXPECT_EQ(LocalizedStandardCompare("file9", "file010"), -1) << locale;
    EXPECT_EQ(LocalizedStandardCompare("Zed", "apple"), 1) << locale;
  }
  {
    // Accents count, but after the base letters.
    ScopedLocale scoped("en_US");
    EXPECT_EQ(LocalizedStandardCompare("resume", "résumé"), -1);
    // The s at the end is a difference of base letters, which decides before any accent is looked
    // at.
    EXPECT_EQ(LocalizedStandardCompare("résumé", "resumes"), -1);
  }
  // Case-equal texts keep their order in a stable sort.
  EXPECT_EQ(Sorted({"Bob", "alice", "bob", "BOB"}),
            (std::vector<std::string>{"alice", "Bob", "bob", "BOB"}));
}

TEST(LocalizedText, FollowsTheLocaleThatIsCurrentAtTheCall) {
  // Swedish files "ö" after "z"; German beside "o".
  {
    ScopedLocale scoped("sv_SE");
    EXPECT_EQ(LocalizedStandardCompare("öl", "zebra"), 1);
  }
  {
    // Still the same thread, so the collator kept from the Swedish block has to be replaced;
    // reused, it would give 1 again.
    ScopedLocale scoped("de_DE");
    EXPECT_EQ(LocalizedStandardCompare("öl", "zebra"), -1);
  }
}

TEST(LocalizedText, TransliteratesToLatinWithoutMarks) {
  // The marks go after the transliteration, not before: "Ёж" first becomes "Ëž", is then
  // decomposed, and loses both marks to give "Ez".
  struct Case {
    const char* text;
    const char* latin;
  } cases[] = {
      {"张三", "zhang san"}, {"éclair", "eclair"}, {"Ёж", "Ez"}, {"Ωmega", "Omega"},
      {"9lives", "9lives"},  {"가나", "gana"},     {"😀x", "😀x"}, {"", ""},
      {"Zoë", "Zoe"},        {"e\xCC\x81", "e"},  // a decomposed accent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransformToLatinStrippingDiacritics(c.text), c.latin) << c.text;
  }
}

// The transform made on its own, as every text once went through it: the
// process's shared one, and its short cut for plain ASCII, must give the
// same bytes.
// For the test's main thread only.
std::string ReferenceLatin(std::string_view text, bool capitals) {
  // Kept between calls and used without a lock, unlike the shared one; the thread test therefore
  // works out its expected texts before it starts any thread.
  static const std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
    EXPECT_TRUE(U_SUCCESS(status));
    return made;
  }();
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  // Without a transliterator the text stays as it is, which is also what the tested functions fall
  // back to.
  if (t != nullptr) t->transliterate(u);
  if (capitals) u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string> LatinCases() {
  std::vector<std::string> texts;
  // Every ASCII character alone, and all of them in one text.
  std::string all;
  for (int c = 0; c < 0x80; ++c) {
    // Built from a count and a character, so that the NUL character gives a text of length 1; a C
    // string would end there and give an empty one.
    texts.emplace_back(1, char(c));
    all += char(c);
  }
  texts.push_back(all);
  // One byte of 0x80 or above sends a whole text through ICU, as in "周航 Zhou"; "Lee 42" and
  // "istanbul" take the ASCII short cut.
  const char* const others[] = {"",
                                "Lee 42",
                                "  zhang san\n",
                                "a\xCC\x81",
                                "istanbul",
                                "\xC4\xB1stanbul",
                                "张三",
                                "林晓",
                                "周航 Zhou",
                                "Zoë",
                                "Ёж",
                                "Ωmega",
                                "가나",
                                "ひらがな",
                                "カタカナ",
                                "मराठी",
                                "ß",
                                "ﬁ",
                                "😀x",
                                "１２３",
                                "a\xFF-b",
                                "\xE2\x80\xAEzyx"};

  for (const char* text : others) {
    texts.emplace_back(text);
  }
  return texts;
}

TEST(LocalizedText, LatinFormsEqualThoseOfTheTransformMadeAlone) {
  for (const std::string& text : LatinCases()) {
    EXPECT_EQ(TransformToLatinStrippingDiacritics(text), ReferenceLatin(text, false)) << text;
    EXPECT_EQ(LatinCapitals(text), ReferenceLatin(text, true)) << text;
    // The two-step form goes out to UTF-8 and back between the transform and the capitals; that
    // detour must not change a byte.
    EXPECT_EQ(LatinCapitals(text), Uppercased(TransformToLatinStrippingDiacritics(text))) << text;
  }
}

TEST(LocalizedTextThreads, TheSharedTransformTakesTurnsAndIsPreparedOnce) {
  const std::vector<std::string> texts = LatinCases();
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(ReferenceLatin(text, true));
  PrepareLatinTransform();
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          mismatches[t] += LatinCapitals(texts[i]) != expected[i];
        }
      }
    });
  }
  // A second preparation while the threads are at work: it must find the transliterator already
  // made, or wait for the one being made, and then take its turn like any other use.
  PrepareLatinTransform();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(LocalizedTextThreads, APreparationUnderWayTellsOnceItIsDone) {
  // Nothing prepared yet: nothing to wait for.
  EXPECT_FALSE(WhenLatinTransformPrepared([] { ADD_FAILURE() << "no preparation was under way"; }));
  PrepareLatinTransform();
  // The callback runs on the preparing thread and shares ownership of both objects, so the promise
  // outlives set_value even if this test has moved on by then.
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> told = done->get_future();
  const bool waiting = WhenLatinTransformPrepared([calls, done] {
    // A second set_value would throw on the preparing thread; counting instead lets the check
    // below report a repeated call.
    if ((*calls)++ == 0) done->set_value();
  });
  // If the preparation ended before the question was asked, the callback was dropped and waiting
  // here would never end. Otherwise the count of preparations falls to zero before the callbacks
  // run, so the next question is answered with false.
  if (waiting) told.wait();
  // Once it has told, no use waits for it any more.
  EXPECT_FALSE(WhenLatinTransformPrepared([] { ADD_FAILURE() << "told after the end"; }));
  EXPECT_EQ(calls->load(), waiting ? 1 : 0);
  EXPECT_EQ(LatinCapitals("张三"), ReferenceLatin("张三", true));
}

TEST(LocalizedText, UppercasesGraphemesAndComposes) {
  EXPECT_EQ(Uppercased("zhang ßtraße"), "ZHANG SSTRASSE");
  EXPECT_EQ(Uppercased("istanbul"), "ISTANBUL");  // no Turkish dotted capital

  // One break iterator per thread serves these calls, so each call has to start over on its own
  // text.
  EXPECT_EQ(FirstGrapheme("ab"), "a");
  EXPECT_EQ(FirstGrapheme("e\xCC\x81x"), "e\xCC\x81");  // the mark stays with its letter
  EXPECT_EQ(FirstGrapheme("👍🏽ok"), "👍🏽");   // so does the skin tone
  EXPECT_EQ(FirstGrapheme("张三"), "张");
  EXPECT_EQ(FirstGrapheme(""), "");

  EXPECT_EQ(CanonicalComposition("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(CanonicalComposition("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(CanonicalComposition("Ångström"), "Ångström");
  // Ill-formed input does not stop the text.
  EXPECT_EQ(CanonicalComposition("a\xFF"
                                 "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace platform::foundation
