// The icon kinds of the app and the asset each one is drawn from (as a
// template image, in its view's tint).
#ifndef QUORVEL_APPSHELL_THEMEICON_H_
#define QUORVEL_APPSHELL_THEMEICON_H_

#include <string>

enum class ThemeIcon : int {
  message = 0,
  messageCircle = 1,
  infoCircle = 2,
  user = 3,
  robot = 4,
  users = 5,
  shield = 6,
  verifiedBadge = 7,
  play = 8,
  searchBroken = 9,
  right = 10,
  edit = 11,
  trash = 12,
  link = 13,
  link2 = 14,
  loading = 15,
  danger = 16,
  contacts = 17,
  discovery = 18,
  profile = 19,
  plus = 20,
  send = 21,
  back = 22,
  addUser = 23,
  group = 24,
  browser = 25,
  refresh = 26,
  settings = 27,
  home = 28,
  search = 29,
  pending = 30,
  failed = 31,
  delivered = 32,
  read = 33,
};

inline constexpr int kThemeIconCount = 34;

// The asset name of |kind|; empty for a value outside the enumeration.
std::string themeIconName(ThemeIcon kind);

#endif  // QUORVEL_APPSHELL_THEMEICON_H_
