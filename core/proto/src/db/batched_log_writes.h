// The engine writes each page it appends to a write-ahead log as two writes,
// the frame's header and then the page: a commit of a dozen pages costs two
// dozen system calls. The file system installed here gathers a log's appends
// in memory and hands them to the file in one write (one per 64 KiB in a
// larger commit) when the commit's last frame is complete, inside the write
// of that frame, so its result is the commit's and no reader can see the
// commit before its bytes are in the file. A kill loses what it would have
// lost anyway: the commit in progress, which no caller was told of. Anything
// else done to the log (a read, a sync, a truncation, a write elsewhere)
// first writes what is gathered. Every other file is the engine's own.
#ifndef CORE_PROTO_SRC_DB_BATCHED_LOG_WRITES_H_
#define CORE_PROTO_SRC_DB_BATCHED_LOG_WRITES_H_

namespace core::stn {

// Makes that file system the process's default for connections opened from
// now on; once is enough, later calls do nothing. False when it could not be
// installed, and the engine's own stays the default.
bool UseBatchedLogWrites();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_BATCHED_LOG_WRITES_H_
