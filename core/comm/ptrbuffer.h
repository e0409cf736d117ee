// A cursor over memory somebody else owns, with a fixed maximum size; writes
// past the maximum are dropped.
#ifndef CORE_COMM_PTRBUFFER_H_
#define CORE_COMM_PTRBUFFER_H_

#include <sys/types.h>

#include <cstddef>

// Neither allocates nor frees: the attached memory must outlive the object. Copies share that
// memory but keep their own cursor and length.
class PtrBuffer {
 public:
  enum TSeek {
    kSeekStart = 0,
    kSeekCur = 1,
    kSeekEnd = 2,
  };

  PtrBuffer();
  PtrBuffer(void* ptr, size_t length, size_t max_length);
  PtrBuffer(void* ptr, size_t length);
  ~PtrBuffer() = default;

  void Attach(void* ptr, size_t length, size_t max_length);
  void Attach(void* ptr, size_t length);

  void Write(const void* buffer, size_t len, off_t pos);
  void Write(const void* buffer, size_t len);
  size_t Read(void* buffer, size_t len);
  void Seek(off_t offset, TSeek mode);
  void Length(off_t pos, size_t length);

  void* Ptr() { return data_; }
  const void* Ptr() const { return data_; }
  void* PosPtr() { return static_cast<unsigned char*>(data_) + pos_; }
  off_t Pos() const { return pos_; }
  // Relies on pos_ not exceeding length_; otherwise the unsigned subtraction would wrap to a huge
  // count.
  size_t PosLength() const { return length_ - static_cast<size_t>(pos_); }
  size_t Length() const { return length_; }
  size_t MaxLength() const { return max_length_; }

 private:
  void* data_;
  off_t pos_;
  // Bytes in use, which reads may reach; it stays at or below max_length_.
  size_t length_;
  // Limit for writes, changed only by attaching memory again.
  size_t max_length_;
};

#endif  // CORE_COMM_PTRBUFFER_H_
