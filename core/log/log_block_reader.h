// Reads log files back: splits the bytes into blocks, skipping whatever does
// not form one, and turns each block into its text lines. Never reads outside
// the given bytes, whatever they hold.
#ifndef CORE_LOG_LOG_BLOCK_READER_H_
#define CORE_LOG_LOG_BLOCK_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct LogBlockView {
  size_t offset = 0;  // of the header within the file
  unsigned char magic = 0;
  uint16_t sequence = 0;
  unsigned char begin_hour = 0;
  unsigned char end_hour = 0;
  const unsigned char* public_key = nullptr;  // 64 bytes
  const unsigned char* payload = nullptr;
  size_t payload_length = 0;
};

// The rules a block header must meet: a known magic, sequence 0 exactly for
// single-message blocks, hours 0..23, and a payload (plus the tail byte) that
// fits the |length| bytes from |header| on. Gives the payload length.
bool LogBlockHeaderOk(const unsigned char* header, size_t length, uint32_t* payload_length);

class LogBlockReader {
 public:
  LogBlockReader(const void* data, size_t length);

  // The next well-formed block; false at the end.
  bool Next(LogBlockView* block);
  // Bytes passed over so far because no block started there.
  size_t skipped_bytes() const { return skipped_; }

 private:
  bool BlockAt(size_t offset, LogBlockView* block) const;

  const unsigned char* data_;
  size_t length_;
  size_t offset_ = 0;
  size_t skipped_ = 0;
};

enum class LogBlockStatus {
  kOk,
  kNeedsKey,  // encrypted, and no private key was given
  kBadKey,    // the header's public key does not combine with the private key
  kCorrupt,   // the compressed data breaks off (damaged block or wrong key)
  kTooLarge,  // the text would exceed the decoder's limit; cut there
};

const char* LogBlockStatusText(LogBlockStatus status);

// Turns blocks into text. Holds the reader's private key, if any.
class LogBlockDecoder {
 public:
  // Upper bound of the text of one block (a block is at most a few hundred
  // KiB of deflate data, which cannot expand past this honestly).
  static constexpr size_t kMaxBlockText = 64u << 20;

  LogBlockDecoder() = default;
  explicit LogBlockDecoder(const unsigned char private_key[32]);
  ~LogBlockDecoder();

  LogBlockDecoder(const LogBlockDecoder&) = delete;
  LogBlockDecoder& operator=(const LogBlockDecoder&) = delete;

  // Appends the block's text to |text| (also what could be read of a damaged one).
  LogBlockStatus Decode(const LogBlockView& block, std::string* text);

 private:
  bool CipherKeyFor(const unsigned char public_key[64], uint32_t key[4]);

  bool has_private_key_ = false;
  unsigned char private_key_[32] = {0};
  bool has_cached_key_ = false;
  unsigned char cached_public_key_[64] = {0};
  uint32_t cached_tea_key_[4] = {0, 0, 0, 0};
};

// Parses 64 hexadecimal characters into a private key.
bool ParseLogPrivateKey(const std::string& hex, unsigned char private_key[32]);

#endif  // CORE_LOG_LOG_BLOCK_READER_H_
