#include "Quorvel/AppShell/Theme.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel/AppShell/ThemeIcon.h"
#include "gtest/gtest.h"
#include "platform/graphics/image.h"

using platform::uikit::CGImage;
using platform::uikit::RGBA;
using platform::uikit::UIImage;

namespace {

// Milliseconds of a wall-clock moment in a zone |offset_hours| east of UTC.
int64_t Millis(int y, unsigned m, unsigned d, int h, int mi, int offset_hours) {
  using namespace std::chrono;
  const sys_days day{year{y} / month{m} / ::std::chrono::day{d}};
  const auto utc = day + hours{h} + minutes{mi} - hours{offset_hours};
  return duration_cast<milliseconds>(utc.time_since_epoch()).count();
}

class ZoneScope {
 public:
  explicit ZoneScope(std::string id) { Theme::setTimeZoneID(std::move(id)); }
  ~ZoneScope() { Theme::setTimeZoneID(""); }
};

TEST(ThemeTest, DefaultAvatarFollowsTheUnsignedHashOfTheSeed) {
  const struct {
    std::string seed;
    std::string name;
  } cases[] = {
      // All three hashes have the top bit set: read as signed numbers they
      // would give other images (or a negative index).
      {"", "default_avatar_06"},
      {"abc", "default_avatar_04"},
      {"system", "default_avatar_01"},
  };
  for (const auto& c : cases) EXPECT_EQ(Theme::defaultAvatarName(c.seed), c.name) << c.seed;
  // The drawn artwork exists for every one of the twelve.
  for (const char* seed : {"", "abc", "system", "u1", "group:42", "张三"}) {
    auto image = Theme::defaultAvatarImage(seed);
    ASSERT_NE(image, nullptr) << seed;
    EXPECT_EQ(image->name(), Theme::defaultAvatarName(seed));
  }
}

TEST(ThemeTest, IconNamesFollowTheirKinds) {
  const struct {
    int value;
    const char* name;
  } cases[] = {{0, "icon_message"},
               {1, "icon_message_circle"},
               {14, "icon_link_2"},
               {22, "icon_back"},
               {33, "icon_read"}};
  for (const auto& c : cases) {
    EXPECT_EQ(themeIconName(static_cast<ThemeIcon>(c.value)), c.name) << c.value;
  }
  EXPECT_EQ(themeIconName(static_cast<ThemeIcon>(34)), "");
  EXPECT_EQ(themeIconName(static_cast<ThemeIcon>(-1)), "");
}

TEST(ThemeTest, DayLabelsReadTheDateInTheChosenZone) {
  // Seen just after midnight on New Year's Day in Shanghai (UTC+8), where it
  // is still 31 December in UTC.
  const int64_t now = Millis(2026, 1, 1, 0, 30, 8);
  const struct {
    const char* zone;
    int64_t timestamp;
    const char* label;
  } cases[] = {
      {"Asia/Shanghai", Millis(2026, 1, 1, 0, 10, 8), "今天"},
      {"Asia/Shanghai", Millis(2025, 12, 31, 23, 30, 8), "昨天"},
      {"Asia/Shanghai", Millis(2025, 12, 31, 0, 0, 8), "昨天"},
      {"Asia/Shanghai", Millis(2025, 12, 30, 23, 59, 8), "2025年12月30日"},
      {"Asia/Shanghai", Millis(2024, 6, 5, 12, 0, 8), "2024年06月05日"},
      // The same instant read in UTC is still today.
      {"UTC", Millis(2025, 12, 31, 23, 30, 8), "今天"},
      {"UTC", Millis(2025, 12, 30, 12, 0, 0), "昨天"},
      {"UTC", Millis(2025, 3, 4, 12, 0, 0), "03月04日"},
      {"Asia/Shanghai", 0, ""},
      {"Asia/Shanghai", -5, ""},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    EXPECT_EQ(Theme::dayLabelText(c.timestamp, now), c.label) << c.zone << " " << c.timestamp;
  }
}

TEST(ThemeTest, DayLabelCountsCalendarDaysAcrossClockChanges) {
  // New York springs forward on 8 March 2026: that day has 23 hours.
  ZoneScope zone("America/New_York");
  const int64_t now = Millis(2026, 3, 9, 0, 30, -4);
  EXPECT_EQ(Theme::dayLabelText(Millis(2026, 3, 8, 0, 15, -5), now), "昨天");
  EXPECT_EQ(Theme::dayLabelText(Millis(2026, 3, 7, 23, 45, -5), now), "03月07日");
}

TEST(ThemeTest, DayStartIsMidnightInTheChosenZone) {
  const struct {
    const char* zone;
    int64_t timestamp;
    std::optional<int64_t> start;
  } cases[] = {
      // Just after midnight in Shanghai, still the day before in UTC.
      {"Asia/Shanghai", Millis(2026, 1, 1, 0, 10, 8), Millis(2026, 1, 1, 0, 0, 8) / 1000},
      {"UTC", Millis(2026, 1, 1, 0, 10, 8), Millis(2025, 12, 31, 0, 0, 0) / 1000},
      // The 23-hour day New York springs forward on starts at its midnight
      // in winter time; the next one at its midnight in summer time.
      {"America/New_York", Millis(2026, 3, 8, 23, 0, -4), Millis(2026, 3, 8, 0, 0, -5) / 1000},
      {"America/New_York", Millis(2026, 3, 9, 0, 30, -4), Millis(2026, 3, 9, 0, 0, -4) / 1000},
      {"UTC", 0, std::nullopt},
      {"UTC", -5, std::nullopt},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    EXPECT_EQ(Theme::dayStartSeconds(c.timestamp), c.start) << c.zone << " " << c.timestamp;
  }
}

TEST(ThemeTest, TimeLabelShowsHoursAndMinutesInTheChosenZone) {
  {
    ZoneScope zone("Asia/Shanghai");
    EXPECT_EQ(Theme::timeLabelText(Millis(2026, 5, 1, 9, 5, 8)), "09:05");
  }
  {
    ZoneScope zone("UTC");
    EXPECT_EQ(Theme::timeLabelText(Millis(2026, 5, 1, 9, 5, 8)), "01:05");
  }
  EXPECT_EQ(Theme::timeLabelText(0), "");
}

TEST(ThemeTest, ColoursResolvePerAppearance) {
  const struct {
    const platform::uikit::UIColor& colour;
    uint32_t light;
    uint32_t dark;
  } cases[] = {
      {Theme::surface(), 0xFFFFFF, 0x1E293B},     {Theme::incomingBubble(), 0xFFFFFF, 0x1E293B},
      {Theme::textPrimary(), 0x0F172A, 0xF8FAFC}, {Theme::background(), 0xF8FAFC, 0x0F172A},
      {Theme::separator(), 0xE2E8F0, 0x334155},   {Theme::accent(), 0x0D6EFD, 0x0D6EFD},
      {Theme::danger(), 0xEF4444, 0xEF4444},      {Theme::textTertiary(), 0xA7ABB2, 0x94A3B8},
  };
  auto rgb = [](uint32_t hex) {
    return RGBA{((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1};
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.colour.resolved(false), rgb(c.light));
    EXPECT_EQ(c.colour.resolved(true), rgb(c.dark));
  }
  EXPECT_EQ(Theme::primaryAction(), Theme::accent());
  EXPECT_EQ(Theme::outgoingBubble(), Theme::accent());
  EXPECT_EQ(Theme::receiptRead(), Theme::success());
  EXPECT_EQ(Theme::badgeBackground(), Theme::danger());
  EXPECT_DOUBLE_EQ(Theme::onAccentMuted().resolved(true).alpha, 0.68);
}

// A 30 x 10 image: red, green and blue thirds.
std::shared_ptr<UIImage> Stripes(bool wide) {
  const int w = wide ? 30 : 10;
  const int h = wide ? 10 : 30;
  auto bitmap = std::make_shared<CGImage>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int third = (wide ? x : y) / 10;
      uint8_t* p = bitmap->pixel(x, y);
      p[0] = third == 0 ? 255 : 0;
      p[1] = third == 1 ? 255 : 0;
      p[2] = third == 2 ? 255 : 0;
      p[3] = 255;
    }
  }
  return UIImage::imageWithCGImage(bitmap);
}

TEST(ThemeTest, CircularImageKeepsTheCentreAndClearsTheCorners) {
  EXPECT_EQ(Theme::circularImage(*Stripes(true), 0), nullptr);
  EXPECT_EQ(Theme::circularImage(*Stripes(true), -3), nullptr);
  for (bool wide : {true, false}) {
    auto round = Theme::circularImage(*Stripes(wide), 10);
    ASSERT_NE(round, nullptr);
    EXPECT_DOUBLE_EQ(round->size().width, 10);
    const CGImage& bitmap = *round->CGImage();
    const int side = bitmap.width();
    ASSERT_EQ(bitmap.height(), side);
    // Cropped to the middle third: the circle's left and right (or top and
    // bottom) edges show green, not the outer stripes.
    const uint8_t* edge = wide ? bitmap.pixel(1, side / 2) : bitmap.pixel(side / 2, 1);
    EXPECT_GT(edge[1], 200) << wide;
    EXPECT_LT(edge[0], 60) << wide;
    EXPECT_LT(edge[2], 60) << wide;
    EXPECT_EQ(bitmap.pixel(side / 2, side / 2)[3], 255);
    EXPECT_EQ(bitmap.pixel(0, 0)[3], 0);
    EXPECT_EQ(bitmap.pixel(side - 1, side - 1)[3], 0);
  }
}

TEST(ThemeTest, AppearanceTintsAndColoursTheTabBar) {
  Theme::applyAppearance();
  const auto& look = Theme::installedAppearance();
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->tint, Theme::accent());
  EXPECT_TRUE(look->tabBarOpaque);
  EXPECT_EQ(look->tabBarBackground, Theme::surface());
  EXPECT_EQ(look->tabBarShadow, Theme::separator());
  EXPECT_EQ(look->normalIcon, Theme::textSecondary());
  EXPECT_EQ(look->normalTitle, Theme::textSecondary());
  EXPECT_EQ(look->selectedIcon, Theme::accent());
  EXPECT_EQ(look->selectedTitle, Theme::accent());
}

}  // namespace
