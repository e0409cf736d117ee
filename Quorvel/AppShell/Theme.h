// The app's look in one place: the named colours (each with a light and a
// dark value), the named system fonts, the default avatars, the day and time
// labels of message timestamps, circular avatars, and the global tint and
// tab bar look installed once at launch. Everything is read on the main
// thread; colours and fonts are made once, on first use.
#ifndef QUORVEL_APPSHELL_THEME_H_
#define QUORVEL_APPSHELL_THEME_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <unicode/smpdtfmt.h>

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/color.h"

namespace platform::uikit {
class UITabBarController;
class UIView;
}  // namespace platform::uikit

// What applyAppearance installs: the tint of every view and the tab bar's
// look, the same whether content scrolls under the bar or not.
struct ThemeAppearance {
  platform::uikit::UIColor tint;
  bool tabBarOpaque = true;
  platform::uikit::UIColor tabBarBackground;
  platform::uikit::UIColor tabBarShadow;
  platform::uikit::UIColor normalIcon;
  platform::uikit::UIColor normalTitle;
  platform::uikit::UIColor selectedIcon;
  platform::uikit::UIColor selectedTitle;
};

class Theme {
 public:
  using UIColor = platform::uikit::UIColor;
  using UIFont = platform::uikit::UIFont;
  using UIImage = platform::uikit::UIImage;

  // Colours.
  static const UIColor& accent();
  static const UIColor& primaryAction();
  static const UIColor& outgoingBubble();
  static const UIColor& accentSecondary();
  static const UIColor& success();
  static const UIColor& receiptRead();
  static const UIColor& pollProgress();
  static const UIColor& warning();
  static const UIColor& danger();
  static const UIColor& badgeBackground();
  static const UIColor& callHighlight();
  static const UIColor& textTertiary();
  static const UIColor& inputBackground();
  static const UIColor& background();
  static const UIColor& surface();
  static const UIColor& incomingBubble();
  static const UIColor& textPrimary();
  static const UIColor& textSecondary();
  static const UIColor& separator();
  static const UIColor& receiptSent();
  static const UIColor& onAccentStrong();
  static const UIColor& onAccent();
  static const UIColor& onAccentMuted();

  // Fonts.
  static const UIFont& bold24();
  static const UIFont& bold22();
  static const UIFont& semibold20();
  static const UIFont& semibold19();
  static const UIFont& semibold18();
  static const UIFont& semibold16();
  static const UIFont& semibold15();
  static const UIFont& medium15();
  static const UIFont& medium14();
  static const UIFont& medium13();
  static const UIFont& medium12();
  static const UIFont& medium11();
  static const UIFont& regular16();
  static const UIFont& regular15();
  static const UIFont& regular14();
  static const UIFont& regular13();
  static const UIFont& regular12();
  static const UIFont& regular11();

  // "default_avatar_01" ... "default_avatar_12", chosen by the 64-bit FNV-1a
  // hash of the seed's UTF-8 bytes, unsigned, modulo 12. The same seed gives
  // the same avatar on every device.
  static std::string defaultAvatarName(const std::string& seed);
  // That image; null when it has no artwork.
  static std::shared_ptr<UIImage> defaultAvatarImage(const std::string& seed);

  // Of milliseconds since 1970: empty below 1, else "今天", "昨天",
  // "MM月dd日" within this calendar year, else "yyyy年MM月dd日", in the
  // device's time zone.
  static std::string dayLabelText(int64_t timestamp);
  static std::string dayLabelText(int64_t timestamp, int64_t nowMillis);
  // The start of the day holding |timestamp| (milliseconds since 1970) in
  // the zone the day labels are read in, in whole seconds since 1970; none
  // below 1 or when ICU cannot read the day.
  static std::optional<int64_t> dayStartSeconds(int64_t timestamp);
  // Hours and minutes in the short time style of zh_CN; empty below 1.
  static std::string timeLabelText(int64_t timestamp);

  // A new formatter with locale zh_CN, the device's time zone and |format|.
  static std::unique_ptr<icu::SimpleDateFormat> makeDateFormatter(const std::string& format);
  // The time zone dates are read in: an ICU zone id, or empty for the
  // device's own. Formatters already made for another zone are not reused.
  static void setTimeZoneID(std::string id);

  // |image| filling a circle |side| points across, centred and cropped; null
  // when the side is not positive or the image is empty.
  static std::shared_ptr<UIImage> circularImage(const UIImage& image, double side);

  // Installs the global tint and tab bar look; once, before the window exists.
  static void applyAppearance();
  // What applyAppearance installed; none before it ran.
  static const std::optional<ThemeAppearance>& installedAppearance();
  // Hands the installed look to a window (its tint) and to a tab bar.
  static void adoptAppearance(platform::uikit::UIView& window);
  static void adoptAppearance(platform::uikit::UITabBarController& tabBar);
};

#endif  // QUORVEL_APPSHELL_THEME_H_
