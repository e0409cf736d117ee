/*
 * Keeps a growable block of bytes with a length and a current position. Writes, reservations and
 * forward moves first ask __FitSize for room and give up, leaving the contents as they were, when
 * it fails. Bytes gained by growth are zeroed, so a length extended over them exposes zeros.
 */
#include "core/comm/autobuffer.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/comm/buffer_position.h"
#include "core/log/qlogger.h"

const AutoBuffer KNullAtuoBuffer;

// __FitSize divides by the unit, so 0 must not get through.
AutoBuffer::AutoBuffer(size_t malloc_unit) : malloc_unit_(malloc_unit == 0 ? 128 : malloc_unit) {}

AutoBuffer::~AutoBuffer() { Reset(); }

void AutoBuffer::AddCapacity(size_t n) { __FitSize(capacity_ + n); }

// Makes room for n bytes from the position, which stays put. With extend the length covers them
// too, but it never shrinks: position 2 and n 3 leave a length of 10 alone.
void AutoBuffer::ReserveWrite(size_t n, bool extend) {
  size_t needed = static_cast<size_t>(pos_) + n;
  if (!__FitSize(needed)) return;
  if (extend) length_ = std::max(length_, needed);
}

void AutoBuffer::Write(const off_t& pos, const void* buffer, size_t len) {
  QASSERT(NULL != buffer || 0 == len);
  QASSERT(0 <= pos);
  QASSERT((size_t)pos <= Length());
  if (pos < 0 || (buffer == nullptr && len != 0)) return;
  size_t end = static_cast<size_t>(pos) + len;
  if (!__FitSize(end)) return;
  if (len != 0) memcpy(data_ + pos, buffer, len);
  length_ = std::max(length_, end);
}

void AutoBuffer::Write(const void* buffer, size_t len) {
  // Seek works with length_, so the write that raises it has to come first.
  Write(pos_, buffer, len);
  Seek(static_cast<off_t>(len), ESeekCur);
}

void AutoBuffer::Write(AutoBuffer& other) { Write(other.Ptr(), other.Length()); }

// Unlike the overload without a mode, this one leaves the position where it was, even for
// ESeekCur.
void AutoBuffer::Write(TSeek mode, const void* buffer, size_t len) {
  off_t pos = 0;
  switch (mode) {
    case ESeekStart:
      pos = 0;
      break;
    case ESeekCur:
      pos = pos_;
      break;
    case ESeekEnd:
      pos = static_cast<off_t>(length_);
      break;
    default:
      QASSERT(false);
      pos = 0;
      break;
  }
  Write(pos, buffer, len);
}

size_t AutoBuffer::Read(void* buffer, size_t len) {
  size_t n = Read(pos_, buffer, len);
  Seek(static_cast<off_t>(n), ESeekCur);
  return n;
}

size_t AutoBuffer::Read(const off_t& pos, void* buffer, size_t len) const {
  if (buffer == nullptr || pos < 0 || static_cast<size_t>(pos) >= length_) return 0;
  // Reads stop at the length: 5 bytes asked at position 8 of 10 give 2.
  size_t n = std::min(len, length_ - static_cast<size_t>(pos));
  memcpy(buffer, data_ + pos, n);
  return n;
}

// A positive n puts that many zero bytes in front, a negative one drops bytes from the front, and
// the position follows its data. With length 10 and position 4, Move(-6) leaves length 4 and
// position 0. If growing fails, the old length is returned and nothing moves.
off_t AutoBuffer::Move(off_t n) {
  if (n > 0) {
    size_t shift = static_cast<size_t>(n);
    if (!__FitSize(length_ + shift)) return static_cast<off_t>(length_);
    if (length_ != 0) memmove(data_ + shift, data_, length_);
    memset(data_, 0, shift);
    length_ += shift;
    pos_ += n;
  } else if (n < 0) {
    size_t drop = std::min(length_, static_cast<size_t>(-n));
    if (drop != 0) memmove(data_, data_ + drop, length_ - drop);
    length_ -= drop;
    // Keep the "bytes past the length are zero" rule for the freed tail.
    if (data_ != nullptr) memset(data_ + length_, 0, drop);
    pos_ = pos_ < static_cast<off_t>(drop) ? 0 : pos_ - static_cast<off_t>(drop);
  }
  return static_cast<off_t>(length_);
}

void AutoBuffer::Seek(off_t offset, TSeek mode) {
  pos_ = SeekPosition(pos_, length_, offset, mode);
}

void AutoBuffer::Length(off_t pos, size_t length) {
  QASSERT(0 <= pos);
  QASSERT((size_t)pos <= length);
  QASSERT(length <= Capacity());
  // Never claim bytes that were not allocated.
  length_ = std::min(length, capacity_);
  pos_ = ClampPosition(pos, length_);
}

// The pointer is good only until the block is reallocated, attached elsewhere or freed; the offset
// is not checked.
void* AutoBuffer::Ptr(off_t offset) { return data_ == nullptr ? nullptr : data_ + offset; }
const void* AutoBuffer::Ptr(off_t offset) const {
  return data_ == nullptr ? nullptr : data_ + offset;
}
void* AutoBuffer::PosPtr() { return Ptr(pos_); }
const void* AutoBuffer::PosPtr() const { return Ptr(pos_); }

void AutoBuffer::Attach(AutoBuffer& other) {
  // Attaching to itself would free the very block it is about to take.
  if (&other == this) return;
  free(data_);
  data_ = other.data_;
  pos_ = other.pos_;
  length_ = other.length_;
  capacity_ = other.capacity_;
  good_ = other.good_;
  // Ownership has passed to this buffer; keeping the pointer would free the block twice.
  other.data_ = nullptr;
  other.pos_ = 0;
  other.length_ = 0;
  other.capacity_ = 0;
}

void AutoBuffer::Reset() {
  free(data_);
  data_ = nullptr;
  pos_ = 0;
  length_ = 0;
  capacity_ = 0;
}

bool AutoBuffer::__FitSize(size_t len) {
  if (capacity_ >= len) return true;
  // Rounds up to whole units: with a unit of 128, 128 bytes need one and 130 need two, so 256.
  size_t units = (len + malloc_unit_ - 1) / malloc_unit_;
  size_t size = units * malloc_unit_;
  // Kept apart from data_, since a failed realloc leaves the old block allocated and its pointer
  // would be lost.
  void* p = realloc(data_, size);
  if (p == nullptr) {
    QASSERT2(p, "_len=%llu, m_nMallocUnitSize=%llu, nMallocSize=%llu, m_nCapacity=%llu",
             (unsigned long long)len, (unsigned long long)malloc_unit_, (unsigned long long)size,
             (unsigned long long)capacity_);
    // The old block and its data stay; the caller's write is refused.
    good_ = false;
    return false;
  }
  QASSERT2(len <= 10 * 1024 * 1024, "%u", (unsigned)len);
  data_ = static_cast<unsigned char*>(p);
  memset(data_ + capacity_, 0, size - capacity_);
  capacity_ = size;
  return true;
}
