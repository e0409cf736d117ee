/*
 * Divides by 1000 until the value is below 1000 or PB is reached: 2340000 takes two divisions and
 * reads "2.3 MB"; negative counts show as 0.
 */
#include "Quorvel/Profile/ProfileByteCountText.h"

#include <cstdio>

std::string ProfileByteCountText(int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes < 0 ? 0 : bytes) + " 字节";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}
