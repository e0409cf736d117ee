#include "core/log/log_buffer.h"

#include <string.h>

#include <algorithm>

#include "core/comm/autobuffer.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_crypt.h"

namespace {

constexpr size_t kBufferHeaderLen = LogCrypt::kHeaderLen;
constexpr size_t kBufferTailLen = LogCrypt::kTailLen;
constexpr size_t kLengthOffset = LogCrypt::kPayloadLengthOffset;
// Zlib's level 6 gives the same size for lines this short as 9, in half the time.
constexpr int kDeflateLevel = 6;

// Journal, at the end of the memory: while a line is being added it holds
// what the block looked like before (its payload length and its plain tail),
// so a torn addition can be undone.
constexpr unsigned char kJournalOpen = 0xa7;
constexpr size_t kJournalState = 0;
constexpr size_t kJournalPlainCount = 1;
constexpr size_t kJournalPlainBytes = 2;  // up to 7
constexpr size_t kJournalOldLength = 12;
constexpr size_t kJournalNewLength = 16;
// Not part of the line's journal: it stays while no line is being added.
constexpr size_t kJournalCheck = LogBuffer::kJournalCheckOffset;
static_assert(kJournalCheck + 4 <= LogBuffer::kJournalLen);

// The memory may be read by the next process after a kill at any store, so
// stores must reach it in the order written here. A kill leaves all stores
// made before it in place; only the compiler could reorder them.
inline void KeepStoreOrder() { asm volatile("" ::: "memory"); }

void StoreU32(uint32_t v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t BufferLoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsBufferBlockMagic(unsigned char magic) {
  return magic == LogCrypt::kMagicBufferCrypt || magic == LogCrypt::kMagicBufferNoCrypt;
}

uint32_t Checksum(uint32_t check, const unsigned char* bytes, size_t length) {
  return static_cast<uint32_t>(crc32(check, bytes, static_cast<uInt>(length)));
}

}  // namespace

LogBuffer::LogBuffer(void* memory, size_t size, bool compress, const char* public_key)
    : area_(size > kJournalLen ? size - kJournalLen : 0),
      is_compress_(compress),
      log_crypt_(new LogCrypt(public_key)) {
  memset(&cstream_, 0, sizeof(cstream_));
  buff_.Attach(memory, area_, area_);
  unsigned char* mem = static_cast<unsigned char*>(memory);
  size_t length = 0;
  if (mem != nullptr && area_ != 0) {
    MendTornWrite();
    uint32_t payload = 0;
    // Only what a writer could have left: an open buffer block that the block
    // reader takes once its tail is written; anything else is not ours.
    if (IsBufferBlockMagic(mem[0]) && LogBlockHeaderOk(mem, area_, &payload) && payload != 0 &&
        Checksum(0, mem + kBufferHeaderLen, payload) == BufferLoadU32(mem + area_ + kJournalCheck)) {
      log_crypt_->ReadHeader(mem, area_, nullptr);
      length = kBufferHeaderLen + payload;
    }
  }
  dirty_end_ = area_;  // whatever else the memory holds is cleared with the block
  buff_.Length(static_cast<off_t>(length), length);
}

LogBuffer::~LogBuffer() {
  if (stream_init_) deflateEnd(&cstream_);
  delete log_crypt_;
}

bool LogBuffer::is_crypt() const { return log_crypt_->is_crypt(); }

void LogBuffer::MendTornWrite() {
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  unsigned char* journal = mem + area_;
  if (journal[kJournalState] != kJournalOpen) return;
  size_t count = journal[kJournalPlainCount];
  uint32_t old_length = BufferLoadU32(journal + kJournalOldLength);
  uint32_t new_length = BufferLoadU32(journal + kJournalNewLength);
  bool sane = count < 8 && old_length >= count && old_length <= new_length &&
              uint64_t{kBufferHeaderLen} + new_length + kBufferTailLen <= area_;
  if (sane && BufferLoadU32(mem + kLengthOffset) != new_length) {
    // The line did not get in whole: back to the block before it (whose
    // checksum is still the one stored).
    memcpy(mem + kBufferHeaderLen + old_length - count, journal + kJournalPlainBytes, count);
    StoreU32(old_length, mem + kLengthOffset);
  } else if (sane) {
    // The line got in; the checksum may still be the one of the block before
    // it, whose plain tail the journal holds.
    const uint32_t stored = BufferLoadU32(journal + kJournalCheck);
    const uint32_t now = Checksum(0, mem + kBufferHeaderLen, new_length);
    const uint32_t before = Checksum(Checksum(0, mem + kBufferHeaderLen, old_length - count),
                                     journal + kJournalPlainBytes, count);
    if (stored != now && stored == before) StoreU32(now, journal + kJournalCheck);
  }
  KeepStoreOrder();
  memset(journal, 0, kJournalCheck);
}

bool LogBuffer::Stopped(int step) {
  if (stop_after_step_ != step) return false;
  stop_after_step_ = 0;
  return true;
}

void LogBuffer::Clear() {
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  if (mem != nullptr && area_ != 0) {
    mem[0] = 0;  // no longer a block, whatever the rest still holds
    KeepStoreOrder();
    memset(mem + 1, 0, std::max<size_t>(dirty_end_, 1) - 1);
    memset(mem + area_, 0, kJournalLen);  // idle, and the check of an empty payload
  }
  dirty_end_ = 0;
  buff_.Length(0, 0);
  remain_nocrypt_len_ = 0;
  settled_check_ = 0;
}

bool LogBuffer::StartBlock() {
  if (buff_.Ptr() == nullptr || area_ < kBufferHeaderLen + kBufferTailLen + 1) return false;
  Clear();
  if (is_compress_) {
    stream_ready_ = false;
    if (stream_init_) {
      if (deflateReset(&cstream_) != Z_OK) return false;
    } else {
      memset(&cstream_, 0, sizeof(cstream_));
      if (deflateInit2(&cstream_, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
          Z_OK) {
        return false;
      }
      stream_init_ = true;
    }
    stream_ready_ = true;
  }
  unsigned char header[kBufferHeaderLen];
  log_crypt_->WriteHeader(header, is_compress_);
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  memcpy(mem + 1, header + 1, kBufferHeaderLen - 1);
  KeepStoreOrder();
  mem[0] = header[0];  // a block only once the header is whole
  dirty_end_ = kBufferHeaderLen;
  buff_.Length(kBufferHeaderLen, kBufferHeaderLen);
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
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  const size_t before = buff_.Length();
  // One byte always stays free for the tail.
  const size_t space = area_ - before - kBufferTailLen;
  size_t produced = 0;
  if (is_compress_) {
    // A line goes in whole or not at all; the bound leaves room for the sync
    // flush's marker and for bits the stream still holds.
    if (deflateBound(&cstream_, static_cast<uLong>(length)) + 16 > space) return false;
    cstream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    cstream_.avail_in = static_cast<uInt>(length);
    cstream_.next_out = mem + before;
    cstream_.avail_out = static_cast<uInt>(space);
    int ret = deflate(&cstream_, Z_SYNC_FLUSH);
    produced = space - cstream_.avail_out;
    dirty_end_ = std::max(dirty_end_, before + produced);
    bool whole = ret == Z_OK && cstream_.avail_in == 0 && cstream_.avail_out != 0;
    cstream_.next_in = nullptr;
    cstream_.avail_in = 0;
    if (!whole) {
      // The stream now holds part of a line the block never gets: the block
      // can only be closed as it is.
      stream_ready_ = false;
      return false;
    }
  } else {
    if (length > space) return false;
    memcpy(mem + before, data, length);
    produced = length;
    dirty_end_ = std::max(dirty_end_, before + produced);
  }
  if (produced == 0) return false;
  if (Stopped(1)) return false;

  // Note the block as it is before the plain tail gets encrypted with the new
  // bytes, then encrypt, then store the new length.
  const size_t start = before - remain_nocrypt_len_;
  const uint32_t old_length = static_cast<uint32_t>(before - kBufferHeaderLen);
  const uint32_t new_length = static_cast<uint32_t>(before + produced - kBufferHeaderLen);
  unsigned char* journal = mem + area_;
  journal[kJournalPlainCount] = static_cast<unsigned char>(remain_nocrypt_len_);
  memcpy(journal + kJournalPlainBytes, mem + start, remain_nocrypt_len_);
  StoreU32(old_length, journal + kJournalOldLength);
  StoreU32(new_length, journal + kJournalNewLength);
  KeepStoreOrder();
  journal[kJournalState] = kJournalOpen;
  KeepStoreOrder();
  if (Stopped(2)) return false;

  size_t remain = 0;
  if (is_compress_) {
    size_t count = before + produced - start;
    if (stop_after_step_ == 3 && count > 8) {
      log_crypt_->EncryptUnits(mem + start, 8, mem + start);
      stop_after_step_ = 0;
      return false;
    }
    remain = log_crypt_->EncryptUnits(mem + start, count, mem + start);
  }
  KeepStoreOrder();
  if (Stopped(4)) return false;
  if (stop_after_step_ == 5) {
    stop_after_step_ = 0;
    mem[kLengthOffset] = static_cast<unsigned char>(new_length);
    mem[kLengthOffset + 1] = static_cast<unsigned char>(new_length >> 8);
    return false;
  }
  StoreU32(new_length, mem + kLengthOffset);
  KeepStoreOrder();
  if (Stopped(6)) return false;
  // Only the bytes from the old plain tail on are new to the checksum.
  const size_t settled_before = old_length - remain_nocrypt_len_;
  const size_t settled_after = new_length - remain;
  const unsigned char* payload = mem + kBufferHeaderLen;
  const uint32_t settled =
      Checksum(settled_check_, payload + settled_before, settled_after - settled_before);
  StoreU32(Checksum(settled, payload + settled_after, remain), journal + kJournalCheck);
  settled_check_ = settled;
  KeepStoreOrder();
  journal[kJournalState] = 0;

  remain_nocrypt_len_ = remain;
  buff_.Length(static_cast<off_t>(before + produced), before + produced);
  return true;
}

bool LogBuffer::Write(const void* data, size_t length, AutoBuffer& out) {
  if (data == nullptr || length == 0) return false;
  log_crypt_->MakePlainBlock(static_cast<const char*>(data), length, out);
  return true;
}

void LogBuffer::Flush(AutoBuffer& out) {
  stream_ready_ = false;
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  uint32_t payload = LogCrypt::LogLength(mem, buff_.Length());
  if (payload != 0 && uint64_t{kBufferHeaderLen} + payload + kBufferTailLen <= area_) {
    size_t block = kBufferHeaderLen + payload;
    LogCrypt::SetEndHour(mem);
    LogCrypt::WriteTail(mem + block);
    out.Write(mem, block + kBufferTailLen);
  }
  Clear();
}

size_t LogBuffer::CloseInto(unsigned char* dest, size_t capacity) {
  stream_ready_ = false;
  unsigned char* mem = static_cast<unsigned char*>(buff_.Ptr());
  uint32_t payload = LogCrypt::LogLength(mem, buff_.Length());
  size_t closed = 0;
  if (payload != 0 && uint64_t{kBufferHeaderLen} + payload + kBufferTailLen <= std::min(area_, capacity)) {
    size_t block = kBufferHeaderLen + payload;
    LogCrypt::SetEndHour(mem);
    memcpy(dest + 1, mem + 1, block - 1);
    LogCrypt::WriteTail(dest + block);
    KeepStoreOrder();
    dest[0] = mem[0];
    KeepStoreOrder();
    closed = block + kBufferTailLen;
  }
  Clear();
  return closed;
}
