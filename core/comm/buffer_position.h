// Position arithmetic shared by AutoBuffer and PtrBuffer: a position always
// stays within [0, length].
#ifndef CORE_COMM_BUFFER_POSITION_H_
#define CORE_COMM_BUFFER_POSITION_H_

#include <sys/types.h>

#include <cstddef>

// |pos| moved into [0, length].
off_t ClampPosition(off_t pos, size_t length);

// The position |offset| away from |origin|: 0 the start, 1 |pos|, 2 the end
// (the values of both buffers' TSeek); clamped. An unknown origin is reported
// and leaves |pos| where it was (clamped).
off_t SeekPosition(off_t pos, size_t length, off_t offset, int origin);

#endif  // CORE_COMM_BUFFER_POSITION_H_
