/*
 * Tests the DNS lookup at three depths. DnsQueryTest swaps the resolver for a recording function,
 * so socket_gethostbyname is checked for argument handling and list filling without a network. The
 * DnsQueryWireTest cases mostly feed hand-built bytes to the query encoder and to the readers of
 * names, answers and resolv.conf text. DnsQueryNetnsThreads sends packets to a fake server in a
 * separate network namespace and skips where none can be made. The resolver, the id source and the
 * resolv.conf path outlive a single test, so whatever changes one sets it again before it ends.
 */
#include "core/sdt/src/checkimpl/dnsquery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/sdt/src/tools/netchecker_trafficmonitor.h"
#include "core/sdt/testing/fake_dns_server.h"
#include "core/sdt/testing/loopback_netns.h"

namespace {

// The result is in network byte order, so its s_addr compares directly with the entries of a
// socket_ip_list.
in_addr Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a;
}

// Records what the lookup asked and answers with |answer|.
class DnsQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installed function captures this fixture, so TearDown has to put the previous one back
    // before the fixture is destroyed.
    previous_ = SetDnsQueryResolveFunction(
        [this](const std::string& host, int timeout_ms, const std::string& server) {
          hosts_.push_back(host);
          timeouts_.push_back(timeout_ms);
          servers_.push_back(server);
          // answer_ is read when the lookup runs, so a test can fill it after SetUp. Left empty,
          // it stands for a lookup that found nothing.
          return answer_;
        });
  }
  void TearDown() override { SetDnsQueryResolveFunction(previous_); }

  DnsQueryResolveFunction previous_;
  std::vector<in_addr> answer_;
  std::vector<std::string> hosts_;
  std::vector<int> timeouts_;
  std::vector<std::string> servers_;
};

TEST_F(DnsQueryTest, FillsAddressesInAnswerOrder) {
  // The higher address comes first, so a list that had been sorted on the way would fail the
  // checks below.
  answer_ = {Ip("10.0.0.2"), Ip("10.0.0.1")};
  socket_ip_list list;
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list, 1500, "192.0.2.53"));
  ASSERT_EQ(2, list.size);
  EXPECT_EQ(Ip("10.0.0.2").s_addr, list.addresses[0].s_addr);
  EXPECT_EQ(Ip("10.0.0.1").s_addr, list.addresses[1].s_addr);
  // Comparing the whole vector proves two things: the resolver ran exactly once, and it got 1500
  // unchanged.
  EXPECT_EQ(std::vector<int>{1500}, timeouts_);
  EXPECT_EQ(std::vector<std::string>{"192.0.2.53"}, servers_);
}

TEST_F(DnsQueryTest, Failures) {
  socket_ip_list list;
  // A stale size shows that a failed lookup resets the list to 0 and does not leave old entries
  // looking valid.
  list.size = 5;
  EXPECT_EQ(-1, socket_gethostbyname("im.example", &list));  // nothing found
  EXPECT_EQ(0, list.size);
  EXPECT_EQ(-1, socket_gethostbyname(nullptr, &list));
  EXPECT_EQ(-1, socket_gethostbyname("im.example", nullptr));
  EXPECT_EQ(1u, hosts_.size());  // the null arguments never reach the resolver
}

TEST_F(DnsQueryTest, DefaultTimeoutAndTrailingDot) {
  answer_ = {Ip("10.0.0.1")};
  socket_ip_list list;
  // The dot that closes a fully qualified name is dropped before the resolver sees it, and a
  // time-out of 0 or below becomes 3000 ms.
  EXPECT_EQ(0, socket_gethostbyname("im.example.", &list, 0));
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list, -5));
  EXPECT_EQ((std::vector<std::string>{"im.example", "im.example"}), hosts_);
  EXPECT_EQ((std::vector<int>{3000, 3000}), timeouts_);
}

TEST_F(DnsQueryTest, KeepsAtMostTwentyAddresses) {
  for (int i = 0; i < 25; ++i) answer_.push_back(Ip(("10.0.1." + std::to_string(i)).c_str()));
  socket_ip_list list;
  EXPECT_EQ(0, socket_gethostbyname("im.example", &list));
  ASSERT_EQ(kMaxIpListSize, list.size);
  EXPECT_EQ(Ip("10.0.1.19").s_addr, list.addresses[19].s_addr);
}

}  // namespace

namespace {

using core::sdt::testing::FakeDnsServer;
using core::sdt::testing::RunInLoopbackNetns;

TEST(DnsQueryWireTest, QueryBytesForAShortName) {
  std::string query;
  ASSERT_TRUE(BuildDnsQuery("a.bc", 0x1234, &query));
  // Twelve header bytes: id 0x1234, flags 0x0100 (recursion desired), one question and no other
  // records. Then 1 'a', 2 'bc' and the closing zero take 6 bytes, and type A with class IN take
  // 4, which makes 22. The length is passed because the text holds zero bytes. The literal is
  // split because a, b and c are hex digits that would otherwise join the escape before them.
  const std::string expected(
      "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
      "\x01"
      "a\x02"
      "bc\x00\x00\x01\x00\x01",
      22);
  EXPECT_EQ(expected, query);
  std::string dotted;
  ASSERT_TRUE(BuildDnsQuery("a.bc.", 0x1234, &dotted));
  EXPECT_EQ(expected, dotted);
  // A label has at most 63 bytes, since the two top bits of its length byte mark a pointer; 64 is
  // the first length refused.
  EXPECT_FALSE(BuildDnsQuery(std::string(64, 'x') + ".example", 1, &query));
  EXPECT_FALSE(BuildDnsQuery("", 1, &query));
}

TEST(DnsQueryWireTest, ReadNameLengthsAndBrokenNames) {
  struct Case {
    const char* what;
    std::string bytes;  // the name starts at offset 12
    bool ok;
    // Bytes the name takes up where it starts, which is how far a record reader must move on. What
    // lies behind a pointer is not counted.
    size_t in_place;
    std::string text;
  };
  // Stands in for the message header, so that pointer offsets count from the start of the message
  // as they do in a real answer.
  const std::string head(12, '\0');
  // The first name takes 4 + 8 + 4 + 1 = 17 bytes. In the second, 'bc' lies at offset 10 and the
  // name starts at 14: 'abc' takes 4 bytes and the pointer 0xC00A two, so 6 in place while the
  // text is 'abc.bc'. The forward pointer 0xC00E leads to a valid closing zero at 14 and is still
  // refused. Length 0x41 has the top bits 01, which are neither a label nor a pointer.
  const Case cases[] = {
      {"three labels",
       head + std::string("\x03www\x07"
                          "example\x03"
                          "com\x00",
                          17),
       true, 17, "www.example.com"},
      {"label then pointer",
       std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02"
                   "bc\x00",
                   14) +
           std::string("\x03"
                       "abc\xc0\x0a",
                       6),
       true, 6, "abc.bc"},
      {"pointer to itself", head + std::string("\xc0\x0c", 2), false, 0, ""},
      {"pointer forward", head + std::string("\xc0\x0e\x00", 3), false, 0, ""},
      {"label past the end",
       head + std::string("\x05"
                          "ab",
                          3),
       false, 0, ""},
      {"no closing zero",
       head + std::string("\x02"
                          "ab",
                          3),
       false, 0, ""},
      {"reserved label length",
       head + std::string("\x41"
                          "a\x00",
                          3),
       false, 0, ""},
      {"half a pointer", head + std::string("\xc0", 1), false, 0, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    size_t in_place = 0;
    // The pointer case places its target before the name, so its name starts two bytes later than
    // the others.
    size_t start = c.what == std::string("label then pointer") ? 14 : 12;
    bool ok = ReadName(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), start,
                       &name, &in_place);
    EXPECT_EQ(c.ok, ok) << c.what;
    // A refused name makes no promise about the two outputs, so they are compared only on success.
    if (ok) {
      EXPECT_EQ(c.in_place, in_place) << c.what;
      EXPECT_EQ(c.text, name) << c.what;
    }
  }
}

TEST(DnsQueryWireTest, BarePointerOccupiesTwoBytes) {
  // The name 'a' fills offsets 12 to 14 and the pointer to it sits at 15 and 16. Following it
  // yields a name of three bytes, but the field after the pointer begins at 17, hence 2 in place.
  std::string bytes = std::string(12, '\0') +
                      std::string(
                          "\x01"
                          "a\x00",
                          3) +
                      std::string("\xc0\x0c", 2);
  size_t in_place = 0;
  std::string name;
  ASSERT_TRUE(
      ReadName(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 15, &name, &in_place));
  EXPECT_EQ(2u, in_place);
  EXPECT_EQ("a", name);
}

TEST(DnsQueryWireTest, ResolvConfServers) {
  char path[] = "/tmp/resolvconfXXXXXX";
  // mkstemp writes the chosen name into path, which is why path is an array and not a pointer to a
  // literal.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Covers both comment signs, leading blanks, a tab as separator, a comment after the address, an
  // IPv6 address, plain nonsense and a last line without a line break. Three IPv4 servers remain,
  // in file order.
  const std::string text =
      "# nameserver 10.9.9.9\n"
      "search example\n"
      "nameserver 10.0.0.1\n"
      "  nameserver\t10.0.0.2   # second\n"
      "nameserver fe80::1\n"
      "nameserver not-an-address\n"
      "; nameserver 10.9.9.8\n"
      "nameserver 10.0.0.3";  // no closing line break
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  std::vector<std::string> servers;
  EXPECT_TRUE(ReadResolvConfServers(path, &servers));
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}), servers);
  unlink(path);
  // Emptied so that the second call starts without the servers of the first; with the file gone it
  // must report failure.
  servers.clear();
  EXPECT_FALSE(ReadResolvConfServers(path, &servers));
}

TEST(DnsQueryWireTest, ReaderIgnoresRecordsThatDoNotFit) {
  // Header with 3 answers, question "a", then a short A record and a record
  // claiming more data than was received.
  std::string query;
  // The query for 'a' has 12 + 3 + 4 = 19 bytes. The query.size() - 16 used below takes off the
  // header and the type and class, which leaves the 3 bytes of the encoded name.
  ASSERT_TRUE(BuildDnsQuery("a", 7, &query));
  // The second record is of type A but carries two bytes of data, and the third announces 0x0100 =
  // 256 bytes where one follows. Neither adds an address, so the count is 1 although the header
  // promises 3.
  std::string answer = FakeDnsServer::Reply(query, 3) + FakeDnsServer::A(10, 0, 0, 1) +
                       FakeDnsServer::Record(1, std::string("\x0a\x00", 2)) +
                       std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x01\x00\x0a", 13);
  socket_ip_list list;
  EXPECT_EQ(1, ReadRecvAnswer(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(),
                              query.size() - 16, &list));
  EXPECT_EQ(Ip("10.0.0.1").s_addr, list.addresses[0].s_addr);
  // The records would start past the bytes received.
  EXPECT_EQ(0, ReadRecvAnswer(reinterpret_cast<const uint8_t*>(answer.data()), 20,
                              query.size() - 16, &list));
}

// An A record whose four bytes are not all inside what was received is not
// read, though the bytes after the received ones happen to be there.
TEST(DnsQueryWireTest, AnAddressCutShortByTheEndOfTheAnswerIsNotRead) {
  std::string query;
  ASSERT_TRUE(BuildDnsQuery("a", 7, &query));
  const std::string answer = FakeDnsServer::Reply(query, 2) + FakeDnsServer::A(10, 0, 0, 1) +
                             FakeDnsServer::A(10, 0, 0, 2);
  const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());
  socket_ip_list list;
  EXPECT_EQ(2, ReadRecvAnswer(bytes, answer.size(), query.size() - 16, &list));
  // The address is the last field of a record, so cutting 1 to 4 bytes touches nothing but the
  // second address; the first record stays whole and must still be returned.
  for (size_t cut = 1; cut <= 4; ++cut) {
    EXPECT_EQ(1, ReadRecvAnswer(bytes, answer.size() - cut, query.size() - 16, &list)) << cut;
    EXPECT_EQ(Ip("10.0.0.1").s_addr, list.addresses[0].s_addr);
  }
}

// Names are at most 255 bytes, in the query's label form and as read back.
TEST(DnsQueryWireTest, NamesEndAt255Bytes) {
  // With a last label of 61 bytes the sum is 192 + 1 + 61 + 1 = 255, the longest form accepted.
  const std::string label(63, 'x');
  // Labels of 63, 63, 63 and |last| bytes take 3 * 64 + 1 + last + 1 bytes.
  const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'y');
  std::string encoded;
  ASSERT_TRUE(EncodeDnsName(longest, &encoded));
  EXPECT_EQ(255u, encoded.size());
  // The last label grows to 62 bytes, still a legal label, so it is the total of 256 that gets the
  // name refused.
  EXPECT_FALSE(EncodeDnsName(longest + "y", &encoded));
  std::string query;
  EXPECT_FALSE(BuildDnsQuery(longest + "y", 1, &query));

  // Read back: a name of 256 characters is refused, one of 255 is not.
  auto wire = [](const std::vector<size_t>& labels) {
    std::string bytes(12, '\0');
    // One length byte followed by n letters; adding a char to a string joins them and is no
    // arithmetic.
    for (size_t n : labels) bytes += static_cast<char>(n) + std::string(n, 'z');
    return bytes + std::string(1, '\0');
  };
  std::string name;
  size_t in_place = 0;
  // Both names have 252 letters. Four labels need three dots, which gives 255 characters; five
  // labels need four, which gives 256. The read limit counts this text: the first name is accepted
  // although its labels take 4 * 64 + 1 = 257 bytes.
  const std::string fits = wire({63, 63, 63, 63});  // 4 * 63 + 3 dots
  const std::string over = wire({63, 63, 63, 62, 1});
  EXPECT_TRUE(
      ReadName(reinterpret_cast<const uint8_t*>(fits.data()), fits.size(), 12, &name, &in_place));
  EXPECT_EQ(255u, name.size());
  EXPECT_FALSE(
      ReadName(reinterpret_cast<const uint8_t*>(over.data()), over.size(), 12, &name, &in_place));
}

TEST(DnsQueryWireTest, TrafficMonitorRefusesTheQueryBeforeItIsSent) {
  NetCheckerTrafficMonitor monitor(10, 10, [] { return 1; });
  socket_ip_list list;
  EXPECT_EQ(kTrafficLimitResult, socket_gethostbyname("a.bc", &list, 100, "127.0.0.1", &monitor));
  // The sent counter stays at 0, so a refused query is not booked as traffic.
  EXPECT_EQ(0u, monitor.wifi_send());
}

TEST(DnsQueryWireTest, AnAddressIsItsOwnAnswerWithoutAQuery) {
  // A monitor that refuses every send shows that nothing was asked of any server.
  NetCheckerTrafficMonitor monitor(10, 10, [] { return 1; });
  socket_ip_list list;
  // The server argument is null on purpose: an address given as text is converted before any
  // server is chosen.
  ASSERT_EQ(0, socket_gethostbyname("127.0.0.1", &list, 100, nullptr, &monitor));
  EXPECT_EQ(1, list.size);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), list.addresses[0].s_addr);
  EXPECT_EQ(0u, monitor.wifi_send());
}

// A fake server in the test's own namespace; the query names it directly.
class DnsQueryNetnsThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ids are fixed so that a test can build the expected query with 0x4d2e and compare it byte
    // for byte.
    SetDnsQueryIdSource([] { return uint16_t{0x4d2e}; });
  }
  void TearDown() override { SetDnsQueryIdSource(nullptr); }

  // Runs one lookup of |host| against a server answering with |responder|.
  bool Lookup(FakeDnsServer::Responder responder, const char* host, int timeout_ms, int* ret,
              socket_ip_list* list, std::vector<std::string>* queries) {
    // The server is created inside the lambda so that it and the lookup share the namespace. A
    // failed ASSERT leaves just the lambda; the caller then still finds its preset in ret. The
    // result is false when no namespace could be made, and callers skip on that.
    return RunInLoopbackNetns([&] {
      FakeDnsServer server(responder);
      ASSERT_TRUE(server.ok());
      *ret = socket_gethostbyname(host, list, timeout_ms, "127.0.0.1");
      *queries = server.queries();
    });
  }
};

TEST_F(DnsQueryNetnsThreads, Answers) {
  using Responder = FakeDnsServer::Responder;
  struct Case {
    const char* what;
    Responder responder;
    int ret;
    std::vector<std::string> addresses;
  };
  // Type 5 is a CNAME. Its data is the label 'x' followed by a pointer to offset 12, the
  // question's name, so it reads as 'x.a.bc'.
  auto cname = FakeDnsServer::Record(5, std::string("\x01x\xc0\x0c", 4));
  const Case cases[] = {
      {"a CNAME and two A records",
       [&](const std::string& q) {
         // The CNAME is one of the three announced answers and has to be stepped over to reach the
         // addresses, which stay in the order sent.
         return std::vector<std::string>{FakeDnsServer::Reply(q, 3) + cname +
                                         FakeDnsServer::A(10, 0, 0, 7) +
                                         FakeDnsServer::A(10, 0, 0, 3)};
       },
       0,
       {"10.0.0.7", "10.0.0.3"}},
      {"twenty-five A records",
       [](const std::string& q) {
         std::string reply = FakeDnsServer::Reply(q, 25);
         // The reply holds addresses ending in 0 to 24; the list takes those ending in 0 to 19.
         for (int i = 0; i < 25; ++i) reply += FakeDnsServer::A(10, 1, 0, static_cast<uint8_t>(i));
         return std::vector<std::string>{reply};
       },
       0,
       {"10.1.0.0",  "10.1.0.1",  "10.1.0.2",  "10.1.0.3",  "10.1.0.4",  "10.1.0.5",  "10.1.0.6",
        "10.1.0.7",  "10.1.0.8",  "10.1.0.9",  "10.1.0.10", "10.1.0.11", "10.1.0.12", "10.1.0.13",
        "10.1.0.14", "10.1.0.15", "10.1.0.16", "10.1.0.17", "10.1.0.18", "10.1.0.19"}},
      {"a reply with another id first",
       [](const std::string& q) {
         std::string wrong = FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(10, 6, 6, 6);
         // Changing the high byte of the id makes this a reply to some other query. The lookup
         // must drop it and keep waiting for the second one.
         wrong[0] ^= 0x55;
         return std::vector<std::string>{
             wrong, FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(10, 0, 0, 9)};
       },
       0,
       {"10.0.0.9"}},
      {"only a reply with another id",
       [](const std::string& q) {
         std::string wrong = FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(10, 6, 6, 6);
         // Here a single bit of the low id byte differs. No matching reply follows, so the lookup
         // fails once its time is up.
         wrong[1] ^= 0x01;
         return std::vector<std::string>{wrong};
       },
       -1,
       {}},
      {"a pointer looping onto itself",
       [](const std::string& q) {
         // The record's owner points at its own offset.
         std::string reply = FakeDnsServer::Reply(q, 1);
         // The record begins where the reply built so far ends, so that length is its own offset;
         // a reply of 22 bytes would give 0xC016. The substr(2) below removes the two-byte owner
         // that A() writes, which this pointer replaces.
         uint16_t self = static_cast<uint16_t>(0xC000 | reply.size());
         return std::vector<std::string>{reply + FakeDnsServer::U16(self) +
                                         FakeDnsServer::A(10, 0, 0, 1).substr(2)};
       },
       -1,
       {}},
      {"an A record of two bytes",
       [](const std::string& q) {
         // An IPv4 address needs four data bytes, so a record with two is skipped and nothing is
         // left to return.
         return std::vector<std::string>{FakeDnsServer::Reply(q, 1) +
                                         FakeDnsServer::Record(1, std::string("\x0a\x01", 2))};
       },
       -1,
       {}},
      {"only a CNAME",
       [&](const std::string& q) {
         // A well-formed answer without an address is still a failed lookup, and the alias is not
         // asked for in a second query.
         return std::vector<std::string>{FakeDnsServer::Reply(q, 1) + cname};
       },
       -1,
       {}},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a lookup that never ran cannot pass for a result.
    int ret = 99;
    socket_ip_list list;
    std::vector<std::string> queries;
    // A lost answer waits for the whole time-out; keep that short.
    if (!Lookup(c.responder, "a.bc", c.ret == 0 ? 3000 : 300, &ret, &list, &queries)) {
      GTEST_SKIP() << "network namespaces cannot be made here";
    }
    EXPECT_EQ(c.ret, ret) << c.what;
    std::vector<std::string> got;
    for (int i = 0; i < list.size; ++i) {
      char text[INET_ADDRSTRLEN];
      got.push_back(inet_ntop(AF_INET, &list.addresses[i], text, sizeof(text)));
    }
    EXPECT_EQ(c.addresses, got) << c.what;
    // One query per lookup, also in the cases that fail: a dropped or useless reply does not
    // trigger another send.
    ASSERT_EQ(1u, queries.size()) << c.what;
    std::string expected;
    BuildDnsQuery("a.bc", 0x4d2e, &expected);
    EXPECT_EQ(expected, queries[0]) << c.what;
  }
}

TEST_F(DnsQueryNetnsThreads, DefaultServerComesFromTheConfiguredFile) {
  char path[] = "/tmp/resolvconfXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The first entry is the address at which the other lookups of this fixture reach the fake
  // server.
  const std::string text = "nameserver 127.0.0.1\nnameserver 127.0.0.2\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  SetDnsResolvConfPath(path);
  int ret = 99;
  socket_ip_list list;
  bool ran = RunInLoopbackNetns([&] {
    FakeDnsServer server([](const std::string& q) {
      return std::vector<std::string>{FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(10, 2, 3, 4)};
    });
    ASSERT_TRUE(server.ok());
    // Not an IPv4 server text: the configured one is asked.
    ret = socket_gethostbyname("host.test", &list, 3000, "fe80::1");
  });
  // Put back before the skip and the assertions below, since either could leave the test with the
  // temporary path still set.
  SetDnsResolvConfPath("/etc/resolv.conf");
  unlink(path);
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  EXPECT_EQ(0, ret);
  ASSERT_EQ(1, list.size);
  EXPECT_EQ(Ip("10.2.3.4").s_addr, list.addresses[0].s_addr);
}

}  // namespace
