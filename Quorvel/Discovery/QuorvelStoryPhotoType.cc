/*
 * Compares a photo's leading bytes with known signatures and falls back to .jpg.
 */
#include "Quorvel/Discovery/QuorvelStoryPhotoType.h"

#include <string_view>

std::string StoryPhotoExtension(const std::string& bytes) {
  const std::string_view b(bytes);
  auto at = [&](size_t offset, std::string_view magic) {
    // The size test comes first because substr throws when the offset is past the end.
    return b.size() >= offset + magic.size() && b.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return ".png";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return ".gif";
  // Bytes 4 to 7 hold the RIFF size, which varies.
  if (at(0, "RIFF") && at(8, "WEBP")) return ".webp";
  if (at(4, "ftypheic") || at(4, "ftypheix") || at(4, "ftypmif1") || at(4, "ftypmsf1")) {
    return ".heic";
  }
  if (at(0, "BM")) return ".bmp";
  return ".jpg";
}
