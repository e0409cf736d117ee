#include "core/log/log_buffer.h"

#include <string.h>

#include <algorithm>

#include "core/comm/autobuffer.h"
#include "core/log/log_crypt.h"

namespace {
constexpr size_t kHeaderLen = LogCrypt::kHeaderLen;
constexpr size_t kTailLen = LogCrypt::kTailLen;
}  // namespace

LogBuffer::LogBuffer(void* memory, size_t size, bool compress, const char* public_key)
    : is_compress_(compress), log_crypt_(new LogCrypt(public_key)) {
  memset(&cstream_, 0, sizeof(cstream_));
  buff_.Attach(memory, size, size);
  size_t length = 0;
  uint32_t payload = 0;
  if (memory != nullptr &&
      log_crypt_->ReadHeader(static_cast<unsigned char*>(memory), size, &payload)) {
    // What a crashed writer left; a length beyond the memory is cut to it.
    length = static_cast<size_t>(std::min<uint64_t>(uint64_t{kHeaderLen} + payload, size));
  }
  buff_.Length(static_cast<off_t>(length), length);
}

LogBuffer::~LogBuffer() {
  if (stream_ready_) deflateEnd(&cstream_);
  delete log_crypt_;
}

bool LogBuffer::is_crypt() const { return log_crypt_->is_crypt(); }

void LogBuffer::Clear() {
  if (buff_.Ptr() != nullptr) memset(buff_.Ptr(), 0, buff_.MaxLength());
  buff_.Length(0, 0);
  remain_nocrypt_len_ = 0;
}

bool LogBuffer::StartBlock() {
  if (buff_.Ptr() == nullptr || buff_.MaxLength() < kHeaderLen + kTailLen + 1) return false;
  Clear();
  if (is_compress_) {
    if (stream_ready_) {
      deflateEnd(&cstream_);
      stream_ready_ = false;
    }
    memset(&cstream_, 0, sizeof(cstream_));
    if (deflateInit2(&cstream_, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      return false;
    }
    stream_ready_ = true;
  }
  log_crypt_->WriteHeader(static_cast<unsigned char*>(buff_.Ptr()), is_compress_);
  buff_.Length(kHeaderLen, kHeaderLen);
  return true;
}

bool LogBuffer::Write(const void* data, size_t length) {
  if (data == nullptr || length == 0) return false;
  if (buff_.Length() == 0) {
    if (!StartBlock()) return false;
  } else if (is_compress_ && !stream_ready_) {
    // An adopted leftover ends with another process's deflate state; it can
    // only be flushed, never continued.
    return false;
  }
  unsigned char* memory = static_cast<unsigned char*>(buff_.Ptr());
  const size_t before = buff_.Length();
  // One byte always stays free for the tail.
  const size_t space = buff_.MaxLength() - before - kTailLen;
  size_t produced = 0;
  bool complete = true;
  if (is_compress_) {
    cstream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    cstream_.avail_in = static_cast<uInt>(length);
    cstream_.next_out = memory + before;
    cstream_.avail_out = static_cast<uInt>(space);
    int ret = deflate(&cstream_, Z_SYNC_FLUSH);
    if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
    produced = space - cstream_.avail_out;
    // Out of room: what was produced stays valid, the rest of the line is lost.
    complete = cstream_.avail_in == 0 && cstream_.avail_out != 0;
    cstream_.next_in = nullptr;
    cstream_.avail_in = 0;
  } else {
    if (length > space) return false;
    memcpy(memory + before, data, length);
    produced = length;
  }
  if (produced == 0) return false;

  if (is_compress_) {
    size_t start = before - remain_nocrypt_len_;
    remain_nocrypt_len_ =
        log_crypt_->EncryptUnits(memory + start, before + produced - start, memory + start);
  }
  buff_.Length(static_cast<off_t>(before + produced), before + produced);
  LogCrypt::AddLogLength(memory, static_cast<uint32_t>(produced));
  return complete;
}

bool LogBuffer::Write(const void* data, size_t length, AutoBuffer& out) {
  if (data == nullptr || length == 0) return false;
  log_crypt_->MakePlainBlock(static_cast<const char*>(data), length, out);
  return true;
}

void LogBuffer::Flush(AutoBuffer& out) {
  if (stream_ready_) {
    deflateEnd(&cstream_);
    stream_ready_ = false;
  }
  unsigned char* memory = static_cast<unsigned char*>(buff_.Ptr());
  size_t max = buff_.MaxLength();
  uint32_t payload = LogCrypt::LogLength(memory, buff_.Length());
  if (payload != 0 && max >= kHeaderLen + kTailLen) {
    // Keep the tail inside the memory even for a leftover that claims more.
    size_t block = std::min<uint64_t>(uint64_t{kHeaderLen} + payload, max - kTailLen);
    uint32_t fitted = static_cast<uint32_t>(block - kHeaderLen);
    if (fitted != payload) LogCrypt::AddLogLength(memory, fitted - payload);  // wraps to fit
    if (fitted != 0) {
      LogCrypt::SetEndHour(memory);
      LogCrypt::WriteTail(memory + block);
      out.Write(memory, block + kTailLen);
    }
  }
  Clear();
}
