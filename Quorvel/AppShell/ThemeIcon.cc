/*
 * Maps an icon kind to its asset name by using the enum's integer value as an index into a fixed
 * table.
 */
#include "Quorvel/AppShell/ThemeIcon.h"

#include <array>

std::string themeIconName(ThemeIcon kind) {
  // Order must follow the enum values: link2 is 14, so "icon_link_2" sits at index 14. A missing
  // entry would be a null pointer, from which no std::string can be built.
  static constexpr std::array<const char*, kThemeIconCount> kNames = {
      "icon_message",   "icon_message_circle", "icon_info_circle", "icon_user",
      "icon_robot",     "icon_users",          "icon_shield",      "icon_verified_badge",
      "icon_play",      "icon_search_broken",  "icon_right",       "icon_edit",
      "icon_trash",     "icon_link",           "icon_link_2",      "icon_loading",
      "icon_danger",    "icon_contacts",       "icon_discovery",   "icon_profile",
      "icon_plus",      "icon_send",           "icon_back",        "icon_add_user",
      "icon_group",     "icon_browser",        "icon_refresh",     "icon_settings",
      "icon_home",      "icon_search",         "icon_pending",     "icon_failed",
      "icon_delivered", "icon_read",
  };
  const int value = static_cast<int>(kind);
  if (value < 0 || value >= kThemeIconCount) return {};
  return kNames[value];
}
