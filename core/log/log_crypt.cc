/*
 * Agrees a cipher key with the log's reader and produces the headers and encrypted payload units
 * of log blocks. The constructor makes a key pair for this object, combines its private half with
 * the reader's public key and keeps only the derived cipher key and its own public key.
 * WriteHeader copies that public key into the block, which is what lets the reader's private key
 * derive the same cipher key later. A header starts with payload length 0, and AddLogLength raises
 * it as payload is added.
 */
#include "core/log/log_crypt.h"

#include <openssl/crypto.h>
#include <string.h>
#include <time.h>

#include "core/comm/autobuffer.h"
#include "core/log/log_ecdh.h"
#include "core/log/log_tea.h"

namespace {

// Buffer blocks of one process are numbered; only the appender's buffer mutex
// touches this.
uint16_t g_sequence = 0;

int CryptHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts exactly 128 hex digits in either case. The scan stops after 256 characters, so an
// overlong string is refused without being read to its end. On a bad digit |out| may already be
// partly filled.
bool ParsePublicKey(const char* text, unsigned char out[64]) {
  if (text == nullptr || strnlen(text, 256) != 128) return false;
  for (int i = 0; i < 64; ++i) {
    int hi = CryptHexValue(text[2 * i]);
    int lo = CryptHexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

unsigned char CurrentLocalHour() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return static_cast<unsigned char>(tm.tm_hour);
}

// Little-endian whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void CryptStoreU32(uint32_t v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t CryptLoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// One range test is enough because the four magics are the consecutive values 6 to 9.
bool IsMagic(unsigned char c) {
  return c >= LogCrypt::kMagicPlainCrypt && c <= LogCrypt::kMagicBufferNoCrypt;
}

}  // namespace

LogCrypt::LogCrypt(const char* public_key) {
  unsigned char peer[64];
  if (!ParsePublicKey(public_key, peer)) return;
  unsigned char private_key[32];
  unsigned char secret[32];
  if (!EccMakeKey(own_public_key_, private_key)) {
    // The public key may have been filled before the failure; zeros keep a half-made key out of
    // the headers.
    memset(own_public_key_, 0, sizeof(own_public_key_));
    return;
  }
  bool agreed = EccSharedSecret(peer, private_key, secret);
  OPENSSL_cleanse(private_key, sizeof(private_key));
  if (!agreed) return;  // the own public key stays: it names this writer
  TeaKeyFromBytes(secret, tea_key_);
  OPENSSL_cleanse(secret, sizeof(secret));
  is_crypt_ = true;
}

LogCrypt::~LogCrypt() { OPENSSL_cleanse(tea_key_, sizeof(tea_key_)); }

void LogCrypt::WriteHeader(unsigned char* header, bool buffer_block) {
  header[0] = is_crypt_ ? (buffer_block ? kMagicBufferCrypt : kMagicPlainCrypt)
                        : (buffer_block ? kMagicBufferNoCrypt : kMagicPlainNoCrypt);
  uint16_t seq = 0;
  if (buffer_block) {
    // 65535 is followed by 1, since 0 is the number that single-message blocks carry.
    g_sequence = g_sequence == 65535 ? 1 : static_cast<uint16_t>(g_sequence + 1);
    seq = g_sequence;
    sequence_ = seq;
  }
  header[1] = static_cast<unsigned char>(seq);
  header[2] = static_cast<unsigned char>(seq >> 8);
  unsigned char hour = CurrentLocalHour();
  header[3] = hour;
  header[4] = hour;
  CryptStoreU32(0, header + kPayloadLengthOffset);
  memcpy(header + kPublicKeyOffset, own_public_key_, sizeof(own_public_key_));
}

bool LogCrypt::ReadHeader(const unsigned char* data, size_t length, uint32_t* payload_length) {
  if (data == nullptr || length < kHeaderLen || !IsMagic(data[0])) return false;
  sequence_ = static_cast<uint16_t>(data[1] | (data[2] << 8));
  if (payload_length != nullptr) *payload_length = CryptLoadU32(data + kPayloadLengthOffset);
  return true;
}

uint32_t LogCrypt::LogLength(const unsigned char* data, size_t length) {
  if (data == nullptr || length < kHeaderLen || !IsMagic(data[0])) return 0;
  return CryptLoadU32(data + kPayloadLengthOffset);
}

void LogCrypt::AddLogLength(unsigned char* header, uint32_t count) {
  CryptStoreU32(CryptLoadU32(header + kPayloadLengthOffset) + count, header + kPayloadLengthOffset);
}

void LogCrypt::SetEndHour(unsigned char* header) { header[4] = CurrentLocalHour(); }

void LogCrypt::MakePlainBlock(const char* text, size_t length, AutoBuffer& out) {
  unsigned char header[kHeaderLen];
  WriteHeader(header, false);
  // The text is stored as is even under magic 6; with the sequence number 0, only buffer blocks
  // use up numbers.
  CryptStoreU32(static_cast<uint32_t>(length), header + kPayloadLengthOffset);
  out.Write(header, sizeof(header));
  out.Write(text, length);
  unsigned char tail = 0;
  out.Write(&tail, 1);
}

size_t LogCrypt::EncryptUnits(const unsigned char* in, size_t count, unsigned char* out) const {
  if (!is_crypt_) {
    if (in != out) memmove(out, in, count);
    return 0;
  }
  // For 20 bytes, 16 are encrypted and the last 4 are copied plain and reported as the remainder.
  size_t whole = count - count % 8;
  for (size_t i = 0; i < whole; i += 8) {
    unsigned char unit[8];
    memcpy(unit, in + i, 8);
    TeaEncrypt16(tea_key_, unit);
    memcpy(out + i, unit, 8);
  }
  if (in != out) memmove(out + whole, in + whole, count - whole);
  return count - whole;
}
