#include "core/proto/src/inflate_answer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace core::stn {
namespace {

// Window bits 15 plus 32: accept a zlib or a gzip header.
constexpr int kAutoHeaderWindowBits = 47;
constexpr size_t kMinStep = 256;

}  // namespace

bool InflateAnswer(const unsigned char* data, size_t len, std::string* out, size_t max_out) {
  out->clear();
  if (len == 0 || len > UINT_MAX) return false;
  z_stream stream{};
  if (inflateInit2(&stream, kAutoHeaderWindowBits) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(len);

  // The output doubles from twice the input until the stream ends or the cap
  // is reached.
  size_t size = std::min(std::max(len * 2, kMinStep), max_out);
  bool ok = false;
  for (;;) {
    out->resize(size);
    size_t produced = stream.total_out;
    size_t room = std::min<size_t>(size - produced, UINT_MAX);
    stream.next_out = reinterpret_cast<Bytef*>(out->data() + produced);
    stream.avail_out = static_cast<uInt>(room);
    int ret = inflate(&stream, Z_FINISH);
    if (ret == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Z_BUF_ERROR with the output full asks for more room; anything else
    // (corrupt data, or input that ended before the stream did) fails.
    bool wants_room = (ret == Z_OK || ret == Z_BUF_ERROR) && stream.avail_out == 0;
    if (!wants_room || size >= max_out) break;
    size = size > max_out / 2 ? max_out : size * 2;
  }
  size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (!ok) {
    out->clear();
    return false;
  }
  out->resize(produced);
  return true;
}

}  // namespace core::stn
