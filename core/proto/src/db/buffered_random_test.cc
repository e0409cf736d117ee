/*
 * Exercises the process-wide buffered generator through OpenSSL's own RAND_bytes, so each draw
 * takes the path any other OpenSSL user's would. Draw fetches bytes from whichever method is
 * installed, while Installed and Install choose that method. The method is global state shared by
 * the tests, so the one that swaps it puts the buffered one back at its end. Between them the
 * tests look for bytes repeated within a thread, across threads and across a fork, and for store
 * files that read back under either method.
 */
#include "core/proto/src/db/buffered_random.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/proto/src/db/testing/table_values.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

using testing::AddAndRead;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const RAND_METHOD* Installed() {
  EXPECT_TRUE(UseBufferedRandom());
  EXPECT_NE(RAND_get_rand_method(), RAND_OpenSSL());
  return RAND_get_rand_method();
}
const RAND_METHOD* Default() { return RAND_OpenSSL(); }
void Install(const RAND_METHOD* method) { ASSERT_EQ(RAND_set_rand_method(method), 1); }
#pragma GCC diagnostic pop

std::string Draw(int count) {
  std::string out(static_cast<std::size_t>(count), '\0');
  EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count), 1);
  return out;
}

TEST(BufferedRandom, HandsOutNoByteTwiceAcrossRefillsAndThreads) {
  Installed();
  // Draws of sizes that fall across refills at every offset, the IV's size
  // among them, and one larger than the buffer.
  const std::vector<int> sizes = {16, 24, 1, 100, 16, 7, 4000, 16, 5000};
  constexpr int kThreads = 4;
  std::vector<std::string> streams(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // One pass draws 9180 bytes, so a thread stops after four passes with 36720, past the 32768
      // asked for. Of each pass 4180 bytes come through the 4096-byte buffer, which moves the
      // refill point on by 84 every time.
      while (streams[t].size() < 8 * kBufferedRandomBytes) {
        for (const int size : sizes) streams[t] += Draw(size);
      }
    });
  }
  // Each thread appends only to its own stream, so no lock is needed, but the streams may be read
  // only after the joins.
  for (std::thread& thread : threads) thread.join();
  // Every 8 bytes at every offset of everything drawn: a byte handed out
  // twice (or a wiped buffer handed out) repeats some of them.
  std::unordered_set<std::uint64_t> seen;
  std::size_t windows = 0;
  for (const std::string& stream : streams) {
    for (std::size_t at = 0; at + 8 <= stream.size(); ++at) {
      std::uint64_t window = 0;
      std::memcpy(&window, stream.data() + at, sizeof window);
      seen.insert(window);
      ++windows;
    }
  }
  // With about 147000 random windows of 64 bits, a match by pure chance is less likely than one in
  // a billion.
  EXPECT_EQ(seen.size(), windows);
}

TEST(BufferedRandom, AForkedChildDrawsOtherBytesThanItsParent) {
  Installed();
  Draw(16);  // the buffer now holds bytes the parent has not handed out
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string drawn = Draw(64);
    const bool written = write(pipe_ends[1], drawn.data(), drawn.size()) == 64;
    // _exit keeps the child from running the exit handlers and the remaining tests it inherited
    // from the parent.
    _exit(written ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies before writing makes the read below end
  // instead of blocking for good.
  close(pipe_ends[1]);
  const std::string parent = Draw(64);
  std::string child_drawn(64, '\0');
  EXPECT_EQ(read(pipe_ends[0], child_drawn.data(), child_drawn.size()), 64);
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(child_drawn, parent);
  EXPECT_NE(child_drawn.substr(0, 16), parent.substr(0, 16));
}

TEST(BufferedRandom, StoreFilesWrittenWithAndWithoutItReadBackBothWays) {
  const RAND_METHOD* buffered = Installed();
  qtest::TempDir dir("buffered-random");
  const std::string path = dir.path() + "/data";
  EXPECT_EQ(AddAndRead(path, "a"), (std::vector<std::string>{"a"}));
  Install(Default());
  EXPECT_EQ(AddAndRead(path, "b"), (std::vector<std::string>{"a", "b"}));
  Install(buffered);
  EXPECT_EQ(AddAndRead(path, "c"), (std::vector<std::string>{"a", "b", "c"}));
  Install(Default());
  EXPECT_EQ(AddAndRead(path, "d"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // UseBufferedRandom installs on its first call only, so without this a later Installed would
  // find the default method and fail.
  Install(buffered);
}

}  // namespace
}  // namespace core::stn
