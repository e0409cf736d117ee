// The log's back end: every finished record becomes one line, deflated and
// encrypted into a memory-mapped buffer file (so a crash loses nothing that was
// logged) and moved from there into one file per local day,
// "<dir>/<prefix>_YYYYMMDD.qlog", beside the buffer "<dir>/<prefix>.mmap2".
// Logging is safe from any thread and inside other locks.
#ifndef CORE_LOG_APPENDER_H_
#define CORE_LOG_APPENDER_H_

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "core/log/qlogger.h"

enum TAppenderMode {
  kAppenderAsync = 0,  // lines go through the buffer and the writer thread
  kAppenderSync = 1,   // each line is written to the file at once
};

// Results of appender_open.
enum {
  kAppenderOpenFailed = -1,    // no buffer memory: the log stays closed
  kAppenderOpened = 0,         // open, and every line is encrypted
  kAppenderOpenedNoCrypt = 1,  // open, but the public key cannot be used:
                               // nothing is encrypted (blocks say so)
  kAppenderAlreadyOpen = 2,    // a second open only writes a tip into the log
};

// |public_key| is the log reader's public key, 128 hexadecimal characters.
int appender_open(TAppenderMode mode, const char* dir, const char* nameprefix,
                  const char* public_key);
void appender_close();
// Asynchronous mode: writes what the buffer holds to the file now.
void appender_flush();
void appender_set_mode(TAppenderMode mode);
void appender_set_console_log(bool is_open);

// The appender function installed into the front end by appender_open.
void qlogger_appender(const LogRecordInfo* info, const char* log);

// Writes |buffer| to a dump file in the log folder and returns a text naming
// it, with a hex dump of the first 512 bytes (the calling thread's buffer,
// valid until its next call). Empty while the log has no folder.
const char* qlogger_dump(const void* buffer, size_t len);

// For tests: the wall clock (seconds) and tick clock (milliseconds) behind
// file names, clean-up and clock-jump checks, and where console text goes.
// A null function restores the real one.
void appender_set_clock(time_t (*wall_clock)(), uint64_t (*tick_clock)());
void appender_set_console_sink(void (*sink)(const char* text));
// For tests: called by whoever writes to the log file, just before each
// write (a test can hold the writer there). Null removes it.
void appender_set_file_write_hook(void (*hook)());
// For tests: how many rounds the writer thread has finished since the process
// started. After each it sleeps until it is woken; its first round of an
// opening writes what the buffer held then.
uint64_t appender_writer_rounds();

#endif  // CORE_LOG_APPENDER_H_
