/*
 * Drives a UdpClient over real sockets and checks what its worker reports. The test thread queues
 * datagrams with Send, then blocks on the sink's condition variable until enough callbacks have
 * come, and only then looks at the results or reads the receiving socket. Ordering, replies and
 * shutdown need only loopback. The cases that depend on a missing route or on broadcast run in
 * their own network namespace and are skipped when none can be made. In each test the sink is
 * declared before the client, so it is destroyed after it.
 */
#include "core/comm/socket/udpclient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network/testing/test_netns.h"
#include "tests/support/log_capture.h"

namespace {

constexpr auto kLongWait = std::chrono::seconds(30);  // only reached when something is lost

// Callbacks and the test thread share these records, so they are read and written under mutex_.
// The counts run from construction and are never reset, which is why the waits compare with >= and
// a test asks for totals.
class RecordingSink : public IAsyncUdpClientEvent {
 public:
  void OnError(UdpClient*, int errcode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(errcode);
    changed_.notify_all();
  }
  void OnDataReceived(UdpClient*, const void* buf, size_t len) override {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.emplace_back(static_cast<const char*>(buf), len);
    changed_.notify_all();
  }
  void OnDataSent(UdpClient* client) override {
    // Asked before mutex_ is taken, so the sink never calls into the client while holding its own
    // lock and the two cannot form a lock-order cycle.
    bool pending = client->HasBufferToSend();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_at_sent_.push_back(pending);
    ++sent_;
    changed_.notify_all();
  }

  bool WaitSent(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before the first sleep, so callbacks that came before this call
    // count too. The result is false only when kLongWait runs out.
    return changed_.wait_for(lock, kLongWait, [&] { return sent_ >= count; });
  }
  bool WaitErrors(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLongWait, [&] { return errors_.size() >= count; });
  }
  bool WaitReceived(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLongWait, [&] { return received_.size() >= count; });
  }
  std::vector<int> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can look through it after the lock is released while further
    // callbacks append.
    return errors_;
  }
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // For each OnDataSent: whether the queue still held a datagram.
  std::vector<bool> pending_at_sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_at_sent_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sent_ = 0;
  std::vector<int> errors_;
  std::vector<std::string> received_;
  std::vector<bool> pending_at_sent_;
};

// A UDP socket bound to |ip| with a kernel-chosen port.
int BindUdp(const char* ip, uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Zeroed, so sin_port is 0 and bind picks a free port; getsockname then writes the chosen one
  // back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &addr.sin_addr);
  socklen_t length = sizeof(addr);
  // The chain stops at the first failure, so bind never sees a negative fd, and |port| is written
  // only on success.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// The next datagram, or "" after the long wait.
std::string Receive(int fd, sockaddr_in* from = nullptr) {
  pollfd entry{fd, POLLIN, 0};
  // Waiting here, for as long as kLongWait, keeps a lost datagram from blocking recvfrom forever.
  // A timeout (0) and an error (-1) both give "", which then fails the caller's comparison.
  if (poll(&entry, 1, 30000) != 1) return "";
  char buf[2048];
  socklen_t length = sizeof(sockaddr_in);
  // The address and its length are passed together or both left null. A datagram over 2048 bytes
  // would be cut to the buffer.
  ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(from),
                       from != nullptr ? &length : nullptr);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

void Send(UdpClient& client, const std::string& text) {
  client.SendAsync(const_cast<char*>(text.data()), text.size());
}

TEST(UdpClientThreads, DatagramsArriveInOrderAndRepliesReachSink) {
  uint16_t port = 0;
  int receiver = BindUdp("127.0.0.1", &port);
  ASSERT_GE(receiver, 0);
  RecordingSink sink;
  UdpClient client("127.0.0.1", port, &sink);

  Send(client, "first");
  ASSERT_TRUE(sink.WaitSent(1));
  // The test does not know the client's port, so it takes it from the first datagram and sends the
  // reply there.
  sockaddr_in from{};
  EXPECT_EQ(Receive(receiver, &from), "first");

  // The worker now waits for reads; the breaker must wake it for each queue.
  Send(client, "a");
  Send(client, "b");
  Send(client, "c");
  // Four in total: one for "first" and three for the datagrams just queued.
  ASSERT_TRUE(sink.WaitSent(4));
  EXPECT_EQ(Receive(receiver), "a");
  EXPECT_EQ(Receive(receiver), "b");
  EXPECT_EQ(Receive(receiver), "c");
  // A datagram whose send was reported no longer counts as waiting, so a
  // sink that sends only into an empty queue keeps going.
  std::vector<bool> pending = sink.pending_at_sent();
  // Only the first and last entries are certain, because nothing else was queued at those moments.
  // Those for "a" and "b" depend on how far the test thread had got with its sends, so they are
  // not checked.
  EXPECT_FALSE(pending.front());
  EXPECT_FALSE(pending.back());
  EXPECT_FALSE(client.HasBufferToSend());

  ASSERT_EQ(sendto(receiver, "reply", 5, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 5);
  ASSERT_TRUE(sink.WaitReceived(1));
  EXPECT_EQ(sink.received().at(0), "reply");
  EXPECT_TRUE(sink.errors().empty());
  close(receiver);
}

TEST(UdpClientThreads, DestroyingWaitingClientEndsWorkerWithNormalBreak) {
  uint16_t port = 0;
  int receiver = BindUdp("127.0.0.1", &port);
  ASSERT_GE(receiver, 0);
  LogCapture capture;
  RecordingSink sink;
  {
    // The inner scope destroys the client while the sink and the log capture still exist. The log
    // is checked straight afterwards with no wait, so the worker must have written its line by the
    // time the destructor returns.
    UdpClient client("127.0.0.1", port, &sink);
    Send(client, "x");
    ASSERT_TRUE(sink.WaitSent(1));
  }
  EXPECT_TRUE(capture.Contains("normal break"));
  EXPECT_TRUE(sink.errors().empty());
  close(receiver);
}

TEST(UdpClientThreads, FailedSendEndsWorkerAndNextSendRetriesItFirst) {
  // A failed ASSERT_ inside the lambda returns from the lambda only, not from the test body.
  bool ran = platform::network::testing::RunInNewNetns([] {
    ASSERT_TRUE(platform::network::testing::RunIp("link set lo up"));
    RecordingSink sink;
    UdpClient client("10.1.2.3", 40000, &sink);  // no route in this namespace yet
    Send(client, "first");
    ASSERT_TRUE(sink.WaitErrors(1));
    EXPECT_EQ(sink.errors().at(0), ENETUNREACH);
    EXPECT_TRUE(client.HasBufferToSend());  // the failed datagram stays first

    // Makes the destination a local address, so the same client can now reach it without being
    // rebuilt.
    ASSERT_TRUE(platform::network::testing::RunIp("addr add 10.1.2.3/32 dev lo"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(40000);
    inet_pton(AF_INET, "10.1.2.3", &addr.sin_addr);
    int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    Send(client, "second");
    // One Send leads to two reports: "first" is still at the head of the queue and goes out before
    // "second".
    ASSERT_TRUE(sink.WaitSent(2));
    EXPECT_EQ(Receive(receiver), "first");
    EXPECT_EQ(Receive(receiver), "second");
    close(receiver);
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

// Holds the worker inside OnError until the test lets it go.
class BlockingErrorSink : public RecordingSink {
 public:
  void OnError(UdpClient* client, int errcode) override {
    // Recorded before blocking, so WaitErrors(1) in the test returns while the worker is still
    // held here. The other way round, the test would wait for an error that is recorded only after
    // Open().
    RecordingSink::OnError(client, errcode);
    std::unique_lock<std::mutex> lock(gate_mutex_);
    // open_ stays true once set, so an Open() that comes before the wait is not lost and later
    // errors pass straight through.
    gate_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(gate_mutex_);
    open_ = true;
    gate_.notify_all();
  }

 private:
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool open_ = false;
};

TEST(UdpClientThreads, SendWhileErrorIsReportedIsNotLeftInTheQueue) {
  bool ran = platform::network::testing::RunInNewNetns([] {
    ASSERT_TRUE(platform::network::testing::RunIp("link set lo up"));
    BlockingErrorSink sink;
    UdpClient client("10.1.2.3", 40000, &sink);  // no route in this namespace yet
    Send(client, "first");
    ASSERT_TRUE(sink.WaitErrors(1));

    // The worker is still inside OnError: this send finds it running.
    ASSERT_TRUE(platform::network::testing::RunIp("addr add 10.1.2.3/32 dev lo"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(40000);
    inet_pton(AF_INET, "10.1.2.3", &addr.sin_addr);
    int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    Send(client, "second");
    // Released only after "second" is queued, so that send is certain to fall within the error
    // callback.
    sink.Open();

    // No later send comes to push them out.
    ASSERT_TRUE(sink.WaitSent(2));
    EXPECT_EQ(Receive(receiver), "first");
    EXPECT_EQ(Receive(receiver), "second");
    // Still the single error from before the address was added: the retry of "first" succeeded.
    EXPECT_EQ(sink.errors().size(), 1u);
    close(receiver);
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

TEST(UdpClientThreads, BroadcastDestinationGetsBroadcastOption) {
  bool ran = platform::network::testing::RunInNewNetns([] {
    ASSERT_TRUE(platform::network::testing::MakeLink("10.9.0.2/24", "10.9.0.1", nullptr, nullptr));
    RecordingSink sink;
    // No receiver is opened, since a reported send without an error is all this test checks.
    UdpClient client("255.255.255.255", 40001, &sink);
    Send(client, "hello");
    ASSERT_TRUE(sink.WaitSent(1));  // without SO_BROADCAST the kernel refuses with EACCES
    EXPECT_TRUE(sink.errors().empty());
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

}  // namespace
