/*
 * Finds log blocks in raw bytes and recovers their text in two separate stages. The reader scans
 * forward, accepts a position only when the header rules and the closing zero byte both hold, and
 * hands out a view whose pointers lead into the caller's bytes, so those must outlive it. The
 * decoder then picks a path by magic: copy, inflate, or decrypt and inflate. Finding blocks needs
 * no key, so one that fails to decode doesn't stop the ones after it.
 */
#include "core/log/log_block_reader.h"

#include <openssl/crypto.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "core/log/log_ecdh.h"
#include "core/log/log_tea.h"

namespace {

// One magic byte, two of sequence, two hours, four of payload length and 64 of public key: 1 + 2 +
// 2 + 4 + 64 = 73.
constexpr size_t kHeaderLen = 73;
constexpr size_t kTailLen = 1;

uint32_t LoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Raw inflate with a sync flush; the writer never finishes its streams.
LogBlockStatus Inflate(const unsigned char* data, size_t length, std::string* text) {
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  // Negative window bits select raw deflate, which has no zlib header or checksum, so damage shows
  // only where the bytes stop being valid deflate data.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return LogBlockStatus::kCorrupt;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  LogBlockStatus status = LogBlockStatus::kOk;
  size_t produced = 0;
  unsigned char chunk[16384];
  while (true) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    int ret = inflate(&stream, Z_SYNC_FLUSH);
    size_t n = sizeof(chunk) - stream.avail_out;
    // The part that still fits is kept, so a cut text ends exactly at the limit.
    if (produced + n > LogBlockDecoder::kMaxBlockText) {
      text->append(reinterpret_cast<char*>(chunk), LogBlockDecoder::kMaxBlockText - produced);
      status = LogBlockStatus::kTooLarge;
      break;
    }
    text->append(reinterpret_cast<char*>(chunk), n);
    produced += n;
    if (ret == Z_STREAM_END) break;
    // A full chunk with no input left may still have output waiting inside zlib, so that case
    // takes another pass; only a partly filled chunk shows that everything is out.
    if (ret == Z_BUF_ERROR || (ret == Z_OK && stream.avail_in == 0 && n < sizeof(chunk))) {
      break;  // all input used: the normal end of an unfinished stream
    }
    if (ret != Z_OK) {
      status = LogBlockStatus::kCorrupt;
      break;
    }
  }
  inflateEnd(&stream);
  return status;
}

}  // namespace

const char* LogBlockStatusText(LogBlockStatus status) {
  switch (status) {
    case LogBlockStatus::kOk:
      return "ok";
    case LogBlockStatus::kNeedsKey:
      return "encrypted block, no private key given";
    case LogBlockStatus::kBadKey:
      return "the private key does not fit this block's public key";
    case LogBlockStatus::kCorrupt:
      return "compressed data breaks off (damaged block or wrong private key)";
    case LogBlockStatus::kTooLarge:
      return "block text too large, cut";
  }
  return "unknown";
}

LogBlockReader::LogBlockReader(const void* data, size_t length)
    : data_(static_cast<const unsigned char*>(data)), length_(data == nullptr ? 0 : length) {}

// Leaves the tail byte unchecked, since LogBuffer also calls this on a block that is still open
// and has no tail yet.
bool LogBlockHeaderOk(const unsigned char* p, size_t length, uint32_t* payload_length) {
  if (p == nullptr || length < kHeaderLen + kTailLen) return false;
  unsigned char magic = p[0];
  if (magic < 6 || magic > 9) return false;
  uint16_t sequence = static_cast<uint16_t>(p[1] | (p[2] << 8));
  bool buffer_block = magic == 7 || magic == 9;
  // Single-message blocks carry sequence 0, buffer blocks never do.
  if (buffer_block != (sequence != 0)) return false;
  if (p[3] > 23 || p[4] > 23) return false;
  uint32_t payload = LoadU32(p + 5);
  // The first length test keeps this subtraction from wrapping below zero.
  if (payload > length - kHeaderLen - kTailLen) return false;
  if (payload_length != nullptr) *payload_length = payload;
  return true;
}

bool LogBlockReader::BlockAt(size_t offset, LogBlockView* block) const {
  const unsigned char* p = data_ + offset;
  uint32_t payload = 0;
  if (!LogBlockHeaderOk(p, length_ - offset, &payload)) return false;
  if (p[kHeaderLen + payload] != 0x00) return false;
  block->offset = offset;
  block->magic = p[0];
  block->sequence = static_cast<uint16_t>(p[1] | (p[2] << 8));
  block->begin_hour = p[3];
  block->end_hour = p[4];
  block->public_key = p + 9;
  block->payload = p + kHeaderLen;
  block->payload_length = static_cast<size_t>(payload);
  return true;
}

bool LogBlockReader::Next(LogBlockView* block) {
  while (offset_ < length_) {
    if (BlockAt(offset_, block)) {
      // A 5-byte payload moves the offset by 73 + 5 + 1 = 79.
      offset_ += kHeaderLen + block->payload_length + kTailLen;
      return true;
    }
    // Only one byte is given up at a time, because a rejected header's length field can't tell
    // where the next block starts.
    ++offset_;
    ++skipped_;
  }
  return false;
}

LogBlockDecoder::LogBlockDecoder(const unsigned char private_key[32]) {
  if (private_key == nullptr) return;
  memcpy(private_key_, private_key, sizeof(private_key_));
  has_private_key_ = true;
}

LogBlockDecoder::~LogBlockDecoder() {
  OPENSSL_cleanse(private_key_, sizeof(private_key_));
  OPENSSL_cleanse(cached_tea_key_, sizeof(cached_tea_key_));
}

bool LogBlockDecoder::CipherKeyFor(const unsigned char public_key[64], uint32_t key[4]) {
  // One writer (one public key) normally makes every block of a file.
  if (!has_cached_key_ || memcmp(cached_public_key_, public_key, 64) != 0) {
    unsigned char secret[32];
    // Stays false until the new key and its public key are both stored, so after a failure the
    // next call derives again.
    has_cached_key_ = false;
    if (!EccSharedSecret(public_key, private_key_, secret)) return false;
    TeaKeyFromBytes(secret, cached_tea_key_);
    OPENSSL_cleanse(secret, sizeof(secret));
    memcpy(cached_public_key_, public_key, 64);
    has_cached_key_ = true;
  }
  memcpy(key, cached_tea_key_, sizeof(cached_tea_key_));
  return true;
}

LogBlockStatus LogBlockDecoder::Decode(const LogBlockView& block, std::string* text) {
  // An empty payload passes the header rules and gives no text, so it is fine even for an
  // encrypted block without a key.
  if (block.payload == nullptr || block.payload_length == 0) return LogBlockStatus::kOk;
  switch (block.magic) {
    case 6:
    case 8:
      text->append(reinterpret_cast<const char*>(block.payload), block.payload_length);
      return LogBlockStatus::kOk;
    case 9:
      return Inflate(block.payload, block.payload_length, text);
    case 7: {
      if (!has_private_key_) return LogBlockStatus::kNeedsKey;
      uint32_t key[4];
      if (!CipherKeyFor(block.public_key, key)) return LogBlockStatus::kBadKey;
      std::vector<unsigned char> plain(block.payload, block.payload + block.payload_length);
      // Only whole 8-byte units are decrypted. With 20 bytes these start at 0 and 8, and the last
      // 4 bytes are used as they are, matching the plain tail the writer leaves.
      for (size_t i = 0; i + 8 <= plain.size(); i += 8) TeaDecrypt16(key, plain.data() + i);
      OPENSSL_cleanse(key, sizeof(key));
      return Inflate(plain.data(), plain.size(), text);
    }
    default:
      return LogBlockStatus::kCorrupt;
  }
}

// On failure the output may already hold some leading bytes, so callers must go by the result.
bool ParseLogPrivateKey(const std::string& hex, unsigned char private_key[32]) {
  if (hex.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    int hi = HexValue(hex[2 * i]);
    int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    private_key[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}
