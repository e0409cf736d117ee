// The store's engine encrypts every page it writes under a fresh random IV
// of 16 bytes, drawn from OpenSSL's generator one page at a time; each such
// draw goes through the generator's locking and its fork check (a getpid
// call), which together cost more than the encryption of the page. The
// generator installed here hands out bytes of OpenSSL's own default
// generator, drawn in chunks of a few KiB into a buffer per thread, so a
// small draw is a copy. Every byte is handed out once: it is wiped from the
// buffer as it goes, a forked child drops what its parent had drawn, and a
// draw larger than the buffer, or one for private use (keys), goes straight
// to the default generator. Seeding, added entropy and the generator's
// status stay the default's. It serves every user of OpenSSL in the
// process, which all still get the default generator's output.
#ifndef CORE_PROTO_SRC_DB_BUFFERED_RANDOM_H_
#define CORE_PROTO_SRC_DB_BUFFERED_RANDOM_H_

#include <cstddef>

namespace core::stn {

// The bytes of each thread's buffer: one refill of the default generator.
constexpr std::size_t kBufferedRandomBytes = 4096;

// Makes that generator OpenSSL's for the whole process; once is enough,
// later calls do nothing. False when it could not be installed, and the
// default stays.
bool UseBufferedRandom();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_BUFFERED_RANDOM_H_
