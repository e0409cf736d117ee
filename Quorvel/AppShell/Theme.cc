/*
 * Supplies colours, fonts, default avatars, date labels, round images and the installed tint.
 * Colours and fonts are function statics, built on the first call and returned by reference. The
 * date functions share one locked state: each label call takes the lock, gets the cached calendar
 * or formatter for the current zone, and finishes with it before the lock is released. Default
 * avatars have a cache and a lock of their own. applyAppearance has to run before adoptAppearance,
 * which does nothing until a look is installed.
 */
#include "Quorvel/AppShell/Theme.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/graphics/image_drawing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/view.h"

using platform::uikit::UIColor;
using platform::uikit::UIFont;
using platform::uikit::UIFontWeight;
using platform::uikit::UIImage;

namespace {

// One colour object carries both values, so callers need not ask which appearance is active. The
// light value comes first.
UIColor Pair(uint32_t light, uint32_t dark) {
  return UIColor::dynamic(UIColor::fromHex(light), UIColor::fromHex(dark));
}

UIColor Fixed(uint32_t rgb) { return UIColor::fromHex(rgb); }

// Fixed, so labels do not follow the device's language.
const icu::Locale& ChineseLocale() {
  static const icu::Locale locale("zh", "CN");
  return locale;
}

// Dates are read in one zone; formatters and calendars are costly to make
// (a list row asks for its day label at each configuration), so one per
// pattern and zone, and one calendar for the zone, are kept and used under
// the lock.
struct DateState {
  // Guards the fields below; the functions named Locked expect it to be held already.
  std::mutex mutex;
  std::string zone_id;  // empty: the device's zone
  // Keyed by pattern and zone id. Entries stay after a zone change, so going back to an earlier
  // zone finds them again.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::DateFormat>> formatters;
  std::unique_ptr<icu::Calendar> calendar;
  std::string calendar_zone_id;
};

// Allocated once and never deleted, so no destructor runs at exit while other code may still be
// formatting a date.
DateState& Dates() {
  static auto* state = new DateState();
  return *state;
}

// The caller owns the result and hands it on to an ICU object that adopts it. ICU answers an
// unknown id with a zone that behaves like GMT, not with null.
icu::TimeZone* MakeZone(const std::string& id) {
  if (id.empty()) return icu::TimeZone::createDefault();
  return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id));
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A cached formatter for |pattern| (or the short time style when empty) in the
// current zone; the caller holds the lock.
icu::DateFormat* FormatterLocked(DateState& state, const std::string& pattern) {
  auto key = std::make_pair(pattern, state.zone_id);
  auto it = state.formatters.find(key);
  if (it != state.formatters.end()) return it->second.get();
  std::unique_ptr<icu::DateFormat> made;
  if (pattern.empty()) {
    made.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, ChineseLocale()));
  } else {
    UErrorCode status = U_ZERO_ERROR;
    made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                   ChineseLocale(), status);
    // The constructor reports a bad pattern only through status. The object is dropped and nothing
    // is cached, so a later call tries again.
    if (U_FAILURE(status)) made.reset();
  }
  if (!made) return nullptr;
  made->adoptTimeZone(MakeZone(state.zone_id));
  // A map does not move its entries, so the pointer survives later insertions. It is shared,
  // though, and must not be used after the lock is released.
  return state.formatters.emplace(std::move(key), std::move(made)).first->second.get();
}

// The Gregorian calendar of the current zone; null when ICU cannot make one.
// The caller holds the lock.
icu::Calendar* CalendarLocked(DateState& state) {
  // There is one calendar, not one per zone; a changed zone id makes it stale.
  if (state.calendar && state.calendar_zone_id == state.zone_id) return state.calendar.get();
  UErrorCode status = U_ZERO_ERROR;
  auto made =
      std::make_unique<icu::GregorianCalendar>(MakeZone(state.zone_id), ChineseLocale(), status);
  // On failure the earlier calendar stays stored under its own zone id, so it is not handed out
  // for the new zone.
  if (U_FAILURE(status)) return nullptr;
  state.calendar = std::move(made);
  state.calendar_zone_id = state.zone_id;
  return state.calendar.get();
}

// A calendar day for comparing. The month is counted from 0 as in ICU: 6 May 2024 is {2024, 4, 6}.
struct Day {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  bool operator==(const Day&) const = default;
};

// Moves the shared calendar to the given time and leaves it there, so a caller that needs another
// time must set it again.
Day DayOf(icu::Calendar& calendar, UDate when) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(when, status);
  Day d;
  // The extended year is one running count, while UCAL_YEAR counts within an era.
  d.year = calendar.get(UCAL_EXTENDED_YEAR, status);
  d.month = calendar.get(UCAL_MONTH, status);
  d.day = calendar.get(UCAL_DATE, status);
  return d;
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Empty until applyAppearance fills it. It has no lock, so it relies on use from one thread.
std::optional<ThemeAppearance>& Installed() {
  static auto* appearance = new std::optional<ThemeAppearance>();
  return *appearance;
}

}  // namespace

// Colours.
const UIColor& Theme::accent() {
  static const UIColor c = Fixed(0x0D6EFD);
  return c;
}
// Returns the accent object itself, so a change to the accent reaches buttons and outgoing bubbles
// too.
const UIColor& Theme::primaryAction() { return accent(); }
const UIColor& Theme::outgoingBubble() { return accent(); }
const UIColor& Theme::accentSecondary() {
  static const UIColor c = Fixed(0x0EA5E9);
  return c;
}
const UIColor& Theme::success() {
  static const UIColor c = Fixed(0x22C55E);
  return c;
}
const UIColor& Theme::receiptRead() { return success(); }
const UIColor& Theme::pollProgress() {
  static const UIColor c = Fixed(0x8BEA52);
  return c;
}
const UIColor& Theme::warning() {
  static const UIColor c = Fixed(0xF59E0B);
  return c;
}
const UIColor& Theme::danger() {
  static const UIColor c = Fixed(0xEF4444);
  return c;
}
const UIColor& Theme::badgeBackground() { return danger(); }
const UIColor& Theme::callHighlight() {
  static const UIColor c = Fixed(0xE85D2A);
  return c;
}
// In dark mode this equals textSecondary; the two differ only in their light values.
const UIColor& Theme::textTertiary() {
  static const UIColor c = Pair(0xA7ABB2, 0x94A3B8);
  return c;
}
const UIColor& Theme::inputBackground() {
  static const UIColor c = Pair(0xF7F8FA, 0x263244);
  return c;
}
const UIColor& Theme::background() {
  static const UIColor c = Pair(0xF8FAFC, 0x0F172A);
  return c;
}
const UIColor& Theme::surface() {
  static const UIColor c = Pair(0xFFFFFF, 0x1E293B);
  return c;
}
// Same values as surface today, but kept as a separate colour, so changing one leaves the other
// alone.
const UIColor& Theme::incomingBubble() {
  static const UIColor c = Pair(0xFFFFFF, 0x1E293B);
  return c;
}
const UIColor& Theme::textPrimary() {
  static const UIColor c = Pair(0x0F172A, 0xF8FAFC);
  return c;
}
const UIColor& Theme::textSecondary() {
  static const UIColor c = Pair(0x64748B, 0x94A3B8);
  return c;
}
const UIColor& Theme::separator() {
  static const UIColor c = Pair(0xE2E8F0, 0x334155);
  return c;
}
// Shares the light value of separator but stays the same in dark mode.
const UIColor& Theme::receiptSent() {
  static const UIColor c = Fixed(0xE2E8F0);
  return c;
}
// This and the next two are white at falling opacity, 0.94, 0.82 and 0.68, so the colour beneath
// shows through more each time.
const UIColor& Theme::onAccentStrong() {
  static const UIColor c = UIColor::white().withAlphaComponent(0.94);
  return c;
}
const UIColor& Theme::onAccent() {
  static const UIColor c = UIColor::white().withAlphaComponent(0.82);
  return c;
}
const UIColor& Theme::onAccentMuted() {
  static const UIColor c = UIColor::white().withAlphaComponent(0.68);
  return c;
}

// Fonts.
#define QUORVEL_THEME_FONT(name, size, weight)                              \
  const UIFont& Theme::name() {                                             \
    static const UIFont f = UIFont::systemFont(size, UIFontWeight::weight); \
    return f;                                                               \
  }
// Each line defines one accessor. The name is just a label: size and weight come from the other
// two arguments, so change them together.
QUORVEL_THEME_FONT(bold24, 24, bold)
QUORVEL_THEME_FONT(bold22, 22, bold)
QUORVEL_THEME_FONT(semibold20, 20, semibold)
QUORVEL_THEME_FONT(semibold19, 19, semibold)
QUORVEL_THEME_FONT(semibold18, 18, semibold)
QUORVEL_THEME_FONT(semibold16, 16, semibold)
QUORVEL_THEME_FONT(semibold15, 15, semibold)
QUORVEL_THEME_FONT(medium15, 15, medium)
QUORVEL_THEME_FONT(medium14, 14, medium)
QUORVEL_THEME_FONT(medium13, 13, medium)
QUORVEL_THEME_FONT(medium12, 12, medium)
QUORVEL_THEME_FONT(medium11, 11, medium)
QUORVEL_THEME_FONT(regular16, 16, regular)
QUORVEL_THEME_FONT(regular15, 15, regular)
QUORVEL_THEME_FONT(regular14, 14, regular)
QUORVEL_THEME_FONT(regular13, 13, regular)
QUORVEL_THEME_FONT(regular12, 12, regular)
QUORVEL_THEME_FONT(regular11, 11, regular)
#undef QUORVEL_THEME_FONT

// Default avatars.
namespace {

// Also the hash modulus and the cache size. Another value would give most seeds a different avatar
// and needs artwork to match.
constexpr int kDefaultAvatars = 12;

// 0 ... 11.
int DefaultAvatarIndex(const std::string& seed) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // The bytes are read as unsigned: a signed char would sign-extend values from 0x80 up and change
  // the hash on some platforms. The multiplication wraps modulo 2^64 by design.
  for (unsigned char byte : seed) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return static_cast<int>(hash % kDefaultAvatars);
}

std::string DefaultAvatarName(int index) {
  char name[32];
  // Index 0 gives "default_avatar_01" and 11 gives "default_avatar_12".
  std::snprintf(name, sizeof name, "default_avatar_%02d", index + 1);
  return name;
}

}  // namespace

std::string Theme::defaultAvatarName(const std::string& seed) {
  return DefaultAvatarName(DefaultAvatarIndex(seed));
}

std::shared_ptr<UIImage> Theme::defaultAvatarImage(const std::string& seed) {
  // Drawing one costs more than a whole list row's texts, and a row asks
  // for its own at each configuration: each of the twelve is drawn once.
  struct Drawn {
    std::mutex mutex;
    std::array<std::shared_ptr<UIImage>, kDefaultAvatars> images;
    // Kept apart from the images so that a null result is remembered too and not looked up again.
    std::array<bool, kDefaultAvatars> done{};
  };
  static auto* drawn = new Drawn();
  const int index = DefaultAvatarIndex(seed);
  // Held while the image is made, so two callers with the same index do not both draw it.
  std::lock_guard<std::mutex> lock(drawn->mutex);
  if (!drawn->done[index]) {
    auto image = UIImage::imageNamed(DefaultAvatarName(index));
    // A placeholder counts as no artwork, and the caller gets null.
    if (image && image->isPlaceholder()) image.reset();
    drawn->images[index] = std::move(image);
    drawn->done[index] = true;
  }
  return drawn->images[index];
}

// Day and time labels.
void Theme::setTimeZoneID(std::string id) {
  DateState& state = Dates();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Nothing cached is cleared here: the calendar and formatters are matched against this id at
  // their next use.
  state.zone_id = std::move(id);
}

// The formatter belongs to the caller and is not in the shared cache, so it is used without the
// lock. A bad pattern gives null.
std::unique_ptr<icu::SimpleDateFormat> Theme::makeDateFormatter(const std::string& format) {
  UErrorCode status = U_ZERO_ERROR;
  auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(format),
                                                           ChineseLocale(), status);
  if (U_FAILURE(status)) return nullptr;
  std::string zone;
  {
    // The lock covers just the copy of the id; the zone is built after it is released.
    std::lock_guard<std::mutex> lock(Dates().mutex);
    zone = Dates().zone_id;
  }
  formatter->adoptTimeZone(MakeZone(zone));
  return formatter;
}

// The other overload takes the current time as an argument, which makes its result repeatable.
std::string Theme::dayLabelText(int64_t timestamp) { return dayLabelText(timestamp, NowMillis()); }

std::string Theme::dayLabelText(int64_t timestamp, int64_t nowMillis) {
  if (timestamp < 1) return {};
  DateState& state = Dates();
  // Held to the end, since the calendar and the formatter are both shared.
  std::lock_guard<std::mutex> lock(state.mutex);
  icu::Calendar* cached = CalendarLocked(state);
  if (cached == nullptr) return {};
  icu::Calendar& calendar = *cached;
  UErrorCode status = U_ZERO_ERROR;
  const UDate date = static_cast<UDate>(timestamp);
  const Day day = DayOf(calendar, date);
  const Day today = DayOf(calendar, static_cast<UDate>(nowMillis));
  if (day == today) return "今天";
  // Calendar arithmetic, not 24 hours back: days around a clock change are
  // 23 or 25 hours long.
  calendar.setTime(static_cast<UDate>(nowMillis), status);
  // add carries into the month and year: one day before 1 January 2024 is 31 December 2023.
  calendar.add(UCAL_DATE, -1, status);
  // Read out before the comparison, because DayOf sets the same calendar again.
  UDate yesterday_time = calendar.getTime(status);
  if (U_SUCCESS(status) && day == DayOf(calendar, yesterday_time)) return "昨天";
  // Reached by days other than today and yesterday, later ones included. With now on 1 January
  // 2024, 31 December has already returned "昨天", while 30 December becomes "2023年12月30日".
  icu::DateFormat* formatter =
      FormatterLocked(state, day.year == today.year ? "MM月dd日" : "yyyy年MM月dd日");
  if (!formatter) return {};
  icu::UnicodeString text;
  formatter->format(date, text);
  return Utf8(text);
}

std::optional<int64_t> Theme::dayStartSeconds(int64_t timestamp) {
  if (timestamp < 1) return std::nullopt;
  DateState& state = Dates();
  std::lock_guard<std::mutex> lock(state.mutex);
  icu::Calendar* calendar = CalendarLocked(state);
  if (calendar == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(static_cast<UDate>(timestamp), status);
  // The cleared fields take effect when getTime recomputes the instant in the calendar's zone, so
  // the result is local midnight, not UTC midnight.
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  const UDate start = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // With UTC+8, 1714982400000 is 16:00 on 6 May 2024 and gives 1714924800. A time early on 1
  // January 1970 can give a negative start in zones east of UTC.
  return static_cast<int64_t>(start / 1000);
}

std::string Theme::timeLabelText(int64_t timestamp) {
  if (timestamp < 1) return {};
  DateState& state = Dates();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The empty pattern selects the short time style in FormatterLocked.
  icu::DateFormat* formatter = FormatterLocked(state, "");
  if (!formatter) return {};
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(timestamp), text);
  return Utf8(text);
}

// Circular images.
std::shared_ptr<UIImage> Theme::circularImage(const UIImage& image, double side) {
  // Written as a negation so that NaN is refused as well.
  if (!(side > 0)) return nullptr;
  const platform::uikit::CGSize size = image.size();
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  const double scale = platform::uikit::UIScreen::main().scale();
  // Points to pixels: side 40 at scale 3 gives 120. A tiny side still gets one pixel.
  const int pixels = std::max(1, static_cast<int>(std::lround(side * scale)));
  // Limits the memory: at four bytes a pixel, 8192 by 8192 already takes 256 MiB.
  if (pixels > 8192) return nullptr;
  // The larger ratio covers the square; the smaller would leave bars. A 200 by 100 image at side
  // 40 has ratios 0.2 and 0.4, so it is drawn 80 by 40 points.
  const double s = std::max(side / size.width, side / size.height);
  // Aspect fill: the scaled image, centred, overflows the square on one axis.
  auto filled = platform::uikit::DrawImageInSize(
      image, {std::max(1.0, size.width * s * scale), std::max(1.0, size.height * s * scale)});
  if (!filled || !filled->CGImage()) return nullptr;
  const platform::uikit::CGImage& source = *filled->CGImage();
  // Half of the overflow is cut from each side: at scale 3 that image is 240 by 120 pixels, so
  // offset_x is 60 and offset_y is 0.
  const int offset_x = (source.width() - pixels) / 2;
  const int offset_y = (source.height() - pixels) / 2;
  auto out = std::make_shared<platform::uikit::CGImage>(pixels, pixels);
  const double radius = pixels / 2.0;
  constexpr int kSamples = 4;  // per axis, for a smooth rim
  for (int y = 0; y < pixels; ++y) {
    for (int x = 0; x < pixels; ++x) {
      // Counts how many of the pixel's 16 sample points lie in the circle, from 0 outside to 16
      // well inside.
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples - radius;
          const double py = y + (sy + 0.5) / kSamples - radius;
          if (px * px + py * py <= radius * radius) ++inside;
        }
      }
      uint8_t* to = out->pixel(x, y);
      // Rounding can leave the drawn bitmap a pixel short of the square; clamping repeats the edge
      // pixel instead of reading past it.
      const int from_x = std::clamp(x + offset_x, 0, source.width() - 1);
      const int from_y = std::clamp(y + offset_y, 0, source.height() - 1);
      const uint8_t* from = source.pixel(from_x, from_y);
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      // Only alpha is scaled by coverage; the colour bytes are copied as they are. An opaque pixel
      // with 8 of 16 points inside gets 255 * 8 / 16 = 127.
      to[3] = static_cast<uint8_t>(from[3] * inside / (kSamples * kSamples));
    }
  }
  // Passing the scale turns the pixels back into points: 120 at scale 3 measures 40.
  return UIImage::imageWithCGImage(out, scale);
}

// Global appearance.
void Theme::applyAppearance() {
  ThemeAppearance look;
  look.tint = accent();
  look.tabBarOpaque = true;
  look.tabBarBackground = surface();
  look.tabBarShadow = separator();
  look.normalIcon = textSecondary();
  look.normalTitle = textSecondary();
  look.selectedIcon = accent();
  look.selectedTitle = accent();
  // Replaces the whole look at once. Views that adopted an earlier one keep it until
  // adoptAppearance is called for them again.
  Installed() = look;
}

const std::optional<ThemeAppearance>& Theme::installedAppearance() { return Installed(); }

void Theme::adoptAppearance(platform::uikit::UIView& window) {
  // Before applyAppearance has run, the window keeps its own tint.
  if (const auto& look = Installed()) window.setTintColor(look->tint);
}

void Theme::adoptAppearance(platform::uikit::UITabBarController& tabBar) {
  if (const auto& look = Installed()) {
    // The selected icon colour serves as the bar's tint, and unselected items get a colour of
    // their own.
    tabBar.setTintColor(look->selectedIcon);
    tabBar.setUnselectedItemTintColor(look->normalIcon);
  }
}
