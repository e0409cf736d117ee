/*
 * Assembles a PNG from its signature, a header chunk, one compressed data chunk and an end chunk.
 * Both public builders reduce their colour to the bytes of one pixel and hand it to Bomb, which
 * feeds the same row to zlib over and over, so the uncompressed picture never exists as a whole.
 */
#include "tests/support/picture_bomb.h"

#include <zlib.h>

#include <vector>

namespace qtest {
namespace {

// Big-endian, as PNG wants: 0x01020304 is appended as 01 02 03 04.
void Put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The CRC covers type and data but not the length, so those two are joined first.
void Chunk(std::string& out, const char type[5], const std::string& data) {
  Put32(out, uint32_t(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string Bomb(uint32_t width, uint32_t height, uint8_t colour_type,
                 const std::vector<uint8_t>& pixel) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  Put32(header, width);
  Put32(header, height);
  header.push_back(8);  // bits per channel
  header.push_back(char(colour_type));
  header.append(3, '\0');  // deflate, adaptive filters, not interlaced
  Chunk(png, "IHDR", header);

  // Each row: filter 0, then the pixels.
  std::vector<uint8_t> row(1 + size_t(width) * pixel.size());
  for (size_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < pixel.size(); ++c) row[1 + x * pixel.size() + c] = pixel[c];
  }
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  std::string compressed;
  std::vector<uint8_t> buffer(1 << 16);
  // Runs one pass more than there are rows: for height 2, passes 0 and 1 add rows and pass 2
  // finishes the stream.
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : uInt(row.size());
    // A completely filled buffer may mean more output is pending.
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  Chunk(png, "IDAT", compressed);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace

std::string PictureBombPNG(uint32_t width, uint32_t height, uint8_t grey) {
  return Bomb(width, height, 0, {grey});
}

std::string PictureBombRGBA(uint32_t width, uint32_t height, uint32_t rgba) {
  return Bomb(width, height, 6,
              {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
}

}  // namespace qtest
