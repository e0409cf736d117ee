#include "core/proto/src/db/buffered_random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace core::stn {
namespace {

// The way to replace the process's generator is deprecated in OpenSSL 3 but
// kept; it is the only one that reaches callers whose code is not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

const RAND_METHOD* default_method = nullptr;

// Bumped in a forked child: a buffer filled under an older generation holds
// bytes the parent may hand out too, and is dropped unread.
std::atomic<unsigned> generation{0};

struct Buffer {
  unsigned char bytes[kBufferedRandomBytes];
  std::size_t next = kBufferedRandomBytes;  // the first byte not yet handed out
  unsigned filled_in = 0;

  ~Buffer() { OPENSSL_cleanse(bytes, sizeof bytes); }

  void Drop() {
    OPENSSL_cleanse(bytes, sizeof bytes);
    next = kBufferedRandomBytes;
  }
};

thread_local Buffer buffer;

void DropInChild() {
  generation.fetch_add(1, std::memory_order_relaxed);
  // Only the forking thread lives on in the child; the others' buffers are
  // unreachable there, and the generation covers this one's too.
  buffer.Drop();
}

int Bytes(unsigned char* out, int count) {
  if (count <= 0) return count == 0 ? 1 : 0;
  auto wanted = static_cast<std::size_t>(count);
  if (wanted > kBufferedRandomBytes) return default_method->bytes(out, count);
  Buffer& b = buffer;
  const unsigned now = generation.load(std::memory_order_relaxed);
  if (b.filled_in != now) b.Drop();
  while (wanted > 0) {
    if (b.next == kBufferedRandomBytes) {
      if (default_method->bytes(b.bytes, static_cast<int>(kBufferedRandomBytes)) != 1) {
        b.Drop();
        OPENSSL_cleanse(out, static_cast<std::size_t>(count));
        return 0;
      }
      b.next = 0;
      b.filled_in = now;
    }
    const std::size_t part = std::min(wanted, kBufferedRandomBytes - b.next);
    std::memcpy(out, b.bytes + b.next, part);
    OPENSSL_cleanse(b.bytes + b.next, part);
    b.next += part;
    out += part;
    wanted -= part;
  }
  return 1;
}

// Private bytes (keys, say) keep to the default's private generator, as
// without this method; the default method's own entry would draw them from
// the public one.
int PrivateBytes(unsigned char* out, int count) {
  if (count < 0) return 0;
  EVP_RAND_CTX* generator = RAND_get0_private(nullptr);
  if (generator == nullptr) return 0;
  return EVP_RAND_generate(generator, out, static_cast<std::size_t>(count), 0, 0, nullptr, 0);
}

int Seed(const void* in, int count) { return default_method->seed(in, count); }

int Add(const void* in, int count, double entropy) {
  return default_method->add(in, count, entropy);
}

int Status() { return default_method->status(); }

void Cleanup() {
  if (default_method->cleanup != nullptr) default_method->cleanup();
}

const RAND_METHOD buffered = {Seed, Bytes, Cleanup, Add, PrivateBytes, Status};

}  // namespace

bool UseBufferedRandom() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    default_method = RAND_OpenSSL();
    if (default_method == nullptr || default_method->bytes == nullptr) return;
    if (pthread_atfork(nullptr, nullptr, &DropInChild) != 0) return;
    installed = RAND_set_rand_method(&buffered) == 1;
  });
  return installed;
}

#pragma GCC diagnostic pop

}  // namespace core::stn
