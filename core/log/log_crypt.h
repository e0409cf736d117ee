// Key material of one log writer and the block headers of the log file.
//
// Block header (73 bytes): magic (6/7 encrypted single-message/buffer block,
// 8/9 the same unencrypted), sequence (u16 LE), begin hour, end hour, payload
// length (u32 LE), the writer's ECDH public key (64 bytes). Payload and one
// tail byte 0x00 follow.
#ifndef CORE_LOG_LOG_CRYPT_H_
#define CORE_LOG_LOG_CRYPT_H_

#include <cstddef>
#include <cstdint>

class AutoBuffer;

class LogCrypt {
 public:
  static constexpr size_t kHeaderLen = 73;
  static constexpr size_t kTailLen = 1;
  static constexpr unsigned char kMagicPlainCrypt = 6;
  static constexpr unsigned char kMagicBufferCrypt = 7;
  static constexpr unsigned char kMagicPlainNoCrypt = 8;
  static constexpr unsigned char kMagicBufferNoCrypt = 9;
  static constexpr size_t kPayloadLengthOffset = 5;
  static constexpr size_t kPublicKeyOffset = 9;

  // |public_key| is the reader's key as 128 hexadecimal characters. Without a
  // usable key (or when key agreement fails) nothing is encrypted.
  explicit LogCrypt(const char* public_key);
  virtual ~LogCrypt();

  LogCrypt(const LogCrypt&) = delete;
  LogCrypt& operator=(const LogCrypt&) = delete;

  // Writes a fresh header at |header|; a buffer block takes the next
  // process-wide sequence number (1..65535, wrapping past 0).
  void WriteHeader(unsigned char* header, bool buffer_block);
  // True for a header of a known magic; adopts its sequence number.
  bool ReadHeader(const unsigned char* data, size_t length, uint32_t* payload_length);

  static uint32_t LogLength(const unsigned char* data, size_t length);
  static void AddLogLength(unsigned char* header, uint32_t count);
  static void SetEndHour(unsigned char* header);
  static void WriteTail(unsigned char* position) { *position = 0x00; }

  // A single-message block: header, |text| unchanged, tail (length + 74 bytes).
  void MakePlainBlock(const char* text, size_t length, AutoBuffer& out);

  // Encrypts the whole 8-byte units of |in| into |out|, copies the rest
  // unchanged and returns its length (the plain remainder); without
  // encryption everything is copied and 0 returned. |in| and |out| may be the
  // same memory.
  size_t EncryptUnits(const unsigned char* in, size_t count, unsigned char* out) const;

  bool is_crypt() const { return is_crypt_; }
  uint16_t sequence() const { return sequence_; }
  const unsigned char* public_key() const { return own_public_key_; }

 private:
  uint16_t sequence_ = 0;
  uint32_t tea_key_[4] = {0, 0, 0, 0};
  unsigned char own_public_key_[64] = {0};
  bool is_crypt_ = false;
};

#endif  // CORE_LOG_LOG_CRYPT_H_
