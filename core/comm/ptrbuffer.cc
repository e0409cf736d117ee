/*
 * Moves data in and out of borrowed memory while tracking a cursor, the length in use and a fixed
 * maximum. Writes may raise the length up to the maximum, and reads stop at the length. The
 * assertions state what callers should pass; the code after them cuts or drops whatever breaks
 * those limits.
 */
#include "core/comm/ptrbuffer.h"

#include <string.h>

#include <algorithm>

#include "core/comm/buffer_position.h"
#include "core/log/qlogger.h"

PtrBuffer::PtrBuffer() : data_(nullptr), pos_(0), length_(0), max_length_(0) {}

PtrBuffer::PtrBuffer(void* ptr, size_t length, size_t max_length) {
  Attach(ptr, length, max_length);
}

PtrBuffer::PtrBuffer(void* ptr, size_t length) { Attach(ptr, length); }

void PtrBuffer::Attach(void* ptr, size_t length, size_t max_length) {
  QASSERT(length <= max_length);
  data_ = ptr;
  pos_ = 0;
  max_length_ = max_length;
  // A length of 10 with a maximum of 8 is stored as 8.
  length_ = std::min(length, max_length);
}

void PtrBuffer::Attach(void* ptr, size_t length) { Attach(ptr, length, length); }

void PtrBuffer::Write(const void* buffer, size_t len, off_t pos) {
  QASSERT(NULL != buffer);
  QASSERT(0 <= pos);
  QASSERT((unsigned int)pos <= Length());
  if (buffer == nullptr || pos < 0 || data_ == nullptr) return;
  // A position past the maximum has no room; never compute "max - pos" below 0.
  if (static_cast<size_t>(pos) >= max_length_) return;
  // With a maximum of 8 and position 4, a 10-byte write copies 4 bytes.
  size_t copy = std::min(len, max_length_ - static_cast<size_t>(pos));
  memcpy(static_cast<unsigned char*>(data_) + pos, buffer, copy);
  // Overwriting bytes inside the used part never shortens it.
  length_ = std::max(length_, static_cast<size_t>(pos) + copy);
}

void PtrBuffer::Write(const void* buffer, size_t len) {
  Write(buffer, len, pos_);
  // Must follow the write, which may raise length_, because the seek is worked out against that
  // length.
  Seek(static_cast<off_t>(len), kSeekCur);
}

size_t PtrBuffer::Read(void* buffer, size_t len) {
  if (buffer == nullptr || data_ == nullptr) return 0;
  size_t n = std::min(len, PosLength());
  memcpy(buffer, static_cast<unsigned char*>(data_) + pos_, n);
  Seek(static_cast<off_t>(n), kSeekCur);
  return n;
}

void PtrBuffer::Seek(off_t offset, TSeek mode) { pos_ = SeekPosition(pos_, length_, offset, mode); }

void PtrBuffer::Length(off_t pos, size_t length) {
  QASSERT(0 <= pos);
  QASSERT((size_t)pos <= length);
  QASSERT(length <= MaxLength());
  length_ = std::min(length, max_length_);
  // Uses the length just stored, so the cursor is fitted to the new end and not the old one.
  pos_ = ClampPosition(pos, length_);
}
