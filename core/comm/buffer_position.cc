/*
 * Works out the target position first and clamps it once at the end, whichever origin was used.
 */
#include "core/comm/buffer_position.h"

#include "core/log/qlogger.h"

off_t ClampPosition(off_t pos, size_t length) {
  if (pos < 0) return 0;
  // The negative case must be gone before this cast, which would turn -1 into a huge size.
  if (static_cast<size_t>(pos) > length) return static_cast<off_t>(length);
  return pos;
}

off_t SeekPosition(off_t pos, size_t length, off_t offset, int origin) {
  switch (origin) {
    case 0:
      pos = offset;
      break;
    case 1:
      pos += offset;
      break;
    case 2:
      pos = static_cast<off_t>(length) + offset;
      break;
    default:
      QASSERT(false);
      break;
  }
  return ClampPosition(pos, length);
}
