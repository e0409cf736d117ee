// A PNG of huge dimensions in about a megabyte: one grey level (or
// one colour with alpha) repeated, which compresses to almost nothing. The
// fixture of every test that a decode of outside bytes is limited.
#ifndef TESTS_SUPPORT_PICTURE_BOMB_H_
#define TESTS_SUPPORT_PICTURE_BOMB_H_

#include <cstdint>
#include <string>

namespace qtest {

// An 8-bit grey PNG of |width| x |height| pixels, every one |grey|; built a
// row at a time, so making it costs no bitmap of that size.
std::string PictureBombPNG(uint32_t width, uint32_t height, uint8_t grey = 0x80);

// The same as 8-bit RGBA: every pixel |rgba| (0xRRGGBBAA).
std::string PictureBombRGBA(uint32_t width, uint32_t height, uint32_t rgba);

}  // namespace qtest

#endif  // TESTS_SUPPORT_PICTURE_BOMB_H_
