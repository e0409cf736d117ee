/*
 * Feeds small dictionaries to Bundle and checks how it treats missing, empty and wrongly typed
 * values, then checks the bundle built into the program itself.
 */
#include "platform/foundation/bundle.h"

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

TEST(BundleTest, ReadsTextsOnlyWhereTheDictionaryHoldsTexts) {
  Bundle bundle(R"({"CFBundleIdentifier": "app.example", "CFBundleShortVersionString": "2.3.1",
                    "QuorvelAPIBaseURL": 42})",
                std::nullopt);
  EXPECT_EQ(bundle.bundleIdentifier(), "app.example");
  EXPECT_EQ(bundle.bundleIdentifierOrFallback(), "app.example");
  EXPECT_EQ(bundle.shortVersionString(), "2.3.1");
  // The key is present although its value is the number 42, so the two lookups must disagree here.
  EXPECT_TRUE(bundle.hasInfoValue("QuorvelAPIBaseURL"));
  EXPECT_FALSE(bundle.infoString("QuorvelAPIBaseURL").has_value()) << "a number is not a text";
  EXPECT_FALSE(bundle.embeddedProvisioningProfile().has_value());
}

TEST(BundleTest, WithoutAnIdentifierTheAppGoesByTheFallbackName) {
  // Five ways to have no identifier: the key is missing, its text is empty, it holds a number, the
  // text is not JSON, or the JSON is not an object. The last two must behave like the empty
  // dictionary and not throw.
  for (const char* info : {R"({})", R"({"CFBundleIdentifier": ""})", R"({"CFBundleIdentifier": 7})",
                           "not json", R"(["a"])"}) {
    Bundle bundle(info, std::nullopt);
    EXPECT_FALSE(bundle.bundleIdentifier().has_value()) << info;
    EXPECT_EQ(bundle.bundleIdentifierOrFallback(), "velmora.next") << info;
    EXPECT_FALSE(bundle.shortVersionString().has_value()) << info;
  }
}

TEST(BundleTest, MainBundleCarriesTheBuildConfiguration) {
  const Bundle& main = Bundle::Main();
  // Equal addresses show that both calls return the one shared bundle.
  EXPECT_EQ(&main, &Bundle::Main());
  EXPECT_TRUE(main.bundleIdentifier().has_value());
  EXPECT_TRUE(main.shortVersionString().has_value());
  EXPECT_TRUE(main.infoString("QuorvelAPIBaseURL").has_value())
      << "the key is always written, empty when the build names no address";
}

}  // namespace
}  // namespace platform::foundation
