// A growable, owned byte block with a read/write cursor. Growth is exact to the
// next allocation unit (128 bytes everywhere in the program), not geometric.
#ifndef CORE_COMM_AUTOBUFFER_H_
#define CORE_COMM_AUTOBUFFER_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

class AutoBuffer {
 public:
  enum TSeek {
    ESeekStart = 0,
    ESeekCur = 1,
    ESeekEnd = 2,
  };

  explicit AutoBuffer(size_t malloc_unit = 128);
  ~AutoBuffer();

  AutoBuffer(const AutoBuffer&) = delete;
  AutoBuffer& operator=(const AutoBuffer&) = delete;

  void AllocWrite(size_t readytowrite, bool changelength = true) {
    ReserveWrite(readytowrite, changelength);
  }
  void AddCapacity(size_t n);
  void ReserveWrite(size_t n, bool extend);

  // Writes at an absolute position; the cursor stays.
  void Write(const off_t& pos, const void* buffer, size_t len);
  // Writes at the cursor and moves it.
  void Write(const void* buffer, size_t len);
  void Write(AutoBuffer& other);
  // Writes at the start, the cursor or the end; the cursor stays.
  void Write(TSeek mode, const void* buffer, size_t len);
  void Write(int mode, const void* buffer, size_t len) {
    Write(static_cast<TSeek>(mode), buffer, len);
  }

  // Reads up to |len| bytes at the cursor and moves it; returns the count.
  size_t Read(void* buffer, size_t len);
  // Reads at an absolute position without moving the cursor.
  size_t Read(const off_t& pos, void* buffer, size_t len) const;

  off_t Move(off_t n);
  void Seek(off_t offset, TSeek mode);
  void Seek(off_t offset, int mode) { Seek(offset, static_cast<TSeek>(mode)); }
  void Length(off_t pos, size_t length);

  void* Ptr(off_t offset = 0);
  const void* Ptr(off_t offset = 0) const;
  void* PosPtr();
  const void* PosPtr() const;
  off_t Pos() const { return pos_; }
  size_t PosLength() const { return length_ - static_cast<size_t>(pos_); }
  size_t Length() const { return length_; }
  size_t Capacity() const { return capacity_; }
  size_t MallocUnit() const { return malloc_unit_; }

  void Attach(AutoBuffer& other);
  void Reset();

  // False once a growth failed; the buffer then kept its old block and data.
  bool good() const { return good_; }

 private:
  bool __FitSize(size_t len);

  unsigned char* data_ = nullptr;
  off_t pos_ = 0;
  size_t length_ = 0;
  size_t capacity_ = 0;
  size_t malloc_unit_;
  bool good_ = true;
};

extern const AutoBuffer KNullAtuoBuffer;

#endif  // CORE_COMM_AUTOBUFFER_H_
