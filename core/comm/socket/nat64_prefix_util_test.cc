/*
 * Runs the NAT64 helpers on hand-written addresses and resolver answer lists and compares the
 * resulting bytes or text. FromHex and ToHex carry whole addresses as 32 hex digits, so the byte
 * positions of the embedded IPv4 address can be read straight from the test tables. Answers builds
 * the linked addrinfo list that PickNat64Answer walks, without a resolver. The conversion that
 * does ask the resolver is run in a new network namespace, where it must report failure.
 */
#include "core/comm/socket/nat64_prefix_util.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/network/testing/test_netns.h"

namespace {

// Needs 32 hex digits, two per byte in network order. A shorter or non-hex text makes substr or
// stoul throw, which fails the test instead of yielding a half-filled address.
in6_addr FromHex(const std::string& hex) {
  in6_addr addr{};
  for (size_t i = 0; i < 16; ++i) {
    addr.s6_addr[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  return addr;
}

std::string ToHex(const in6_addr& addr) {
  char out[33];
  // A size of 3 leaves room for two digits and the terminator. The next byte's digits overwrite
  // that terminator and the last one lands in out[32], which is why the array holds 33.
  for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", addr.s6_addr[i]);
  return out;
}

in_addr V4(const char* text) {
  in_addr addr{};
  inet_pton(AF_INET, text, &addr);
  return addr;
}

// The answers differ in how many zero bytes follow the embedded address: 0 for /96, 3 for /64, 4
// for /56, 5 for /48, 6 for /40 and 8 for /32. For /56 the address sits in bytes 7, 9, 10 and 11,
// stepping over byte 8, so the marker 22 there must come back as 00. For /64 it starts at byte 9
// and the marker 11 stays.
TEST(Nat64Prefix, SynthesisForEachPrefixLength) {
  // Answers embed 192.0.0.170/171 (c0 00 00 aa/ab); the input is 10.1.2.3 (0a 01 02 03).
  // Byte 8 holds a marker to show where it is kept and where it is zeroed.
  struct Case {
    const char* prefix;
    const char* answer;
    const char* want;
  } cases[] = {
      {"/96",
       "0064ff9b0000000000000000"
       "c00000aa",
       "0064ff9b0000000000000000"
       "0a010203"},
      {"/64",
       "20010db800010002"
       "11"
       "c00000aa"
       "000000",
       "20010db800010002"
       "11"
       "0a010203"
       "000000"},
      {"/56",
       "20010db8000102"
       "c0"
       "22"
       "0000aa"
       "00000000",
       "20010db8000102"
       "0a"
       "00"
       "010203"
       "00000000"},
      {"/48",
       "20010db80001"
       "c000"
       "33"
       "00aa"
       "0000000000",
       "20010db80001"
       "0a01"
       "00"
       "0203"
       "0000000000"},
      {"/40",
       "20010db801"
       "c00000"
       "44"
       "aa"
       "000000000000",
       "20010db801"
       "0a0102"
       "00"
       "03"
       "000000000000"},
      {"/32",
       "20010db8"
       "c00000ab"
       "0000000000000000",
       "20010db8"
       "0a010203"
       "0000000000000000"},
  };
  for (const Case& c : cases) {
    in6_addr answer = FromHex(c.answer);
    EXPECT_TRUE(IsNat64AddrValid(answer)) << c.prefix;
    ASSERT_TRUE(ReplaceNat64WithV4IP(answer, V4("10.1.2.3"))) << c.prefix;
    EXPECT_EQ(ToHex(answer), c.want) << c.prefix;
  }
}

TEST(Nat64Prefix, WellKnownAnswerGivesPlainSynthesis) {
  in6_addr answer{};
  inet_pton(AF_INET6, "64:ff9b::c000:aa", &answer);
  ASSERT_TRUE(IsNat64AddrValid(answer));
  ReplaceNat64WithV4IP(answer, V4("10.1.2.3"));
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &answer, text, sizeof(text));
  EXPECT_STREQ(text, "64:ff9b::a01:203");
}

TEST(Nat64Prefix, RejectsOtherEmbeddingsAndLengths) {
  const char* invalid[] = {
      "0064ff9b0000000000000000c00000ac",  // 192.0.0.172
      "0064ff9b0000000000000000c0a800aa",  // 192.168.0.170
      "0064ff9b00000000000000c00000aa00",  // one trailing zero: no RFC 6052 length
      "00000000000000000000000000000000",  // all zero
  };
  for (const char* hex : invalid) {
    in6_addr addr = FromHex(hex);
    EXPECT_FALSE(IsNat64AddrValid(addr)) << hex;
  }
  // Index 2 is the entry with one trailing zero, so this line depends on the order of the array
  // above.
  in6_addr odd = FromHex(invalid[2]);
  EXPECT_FALSE(ReplaceNat64WithV4IP(odd, V4("10.1.2.3")));
}

// A hand-built answer list for the walk.
class Answers {
 public:
  // The list entry keeps a pointer to the element just added, so at most eight addresses of a
  // family may be added: growth past the reserved capacity would move the elements and leave
  // ai_addr dangling.
  void AddV4(const char* text) {
    auto& a = v4_.emplace_back();
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    Add(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  void AddV6(const char* text) {
    auto& a = v6_.emplace_back();
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    Add(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  // The null ai_addr means that the walk has to look at the family before it reads an address.
  void AddOther() { Add(AF_UNIX, nullptr, 0); }
  // Links are set here and not while adding, because list_ may still move its entries as it grows.
  // Call it after the last Add; the final entry keeps the null ai_next from its value
  // initialisation.
  const addrinfo* head() {
    for (size_t i = 0; i + 1 < list_.size(); ++i) list_[i].ai_next = &list_[i + 1];
    return list_.empty() ? nullptr : &list_[0];
  }
  Answers() {
    v4_.reserve(8);
    v6_.reserve(8);
  }

 private:
  void Add(int family, sockaddr* addr, socklen_t length) {
    addrinfo& info = list_.emplace_back();
    info.ai_family = family;
    info.ai_addr = addr;
    info.ai_addrlen = length;
  }
  std::vector<sockaddr_in> v4_;
  std::vector<sockaddr_in6> v6_;
  std::vector<addrinfo> list_;
};

std::string Text(const in6_addr& addr) {
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &addr, text, sizeof(text));
  return text;
}

TEST(Nat64Prefix, WalkSkipsIpv4OtherFamiliesAndInvalidAnswers) {
  Answers answers;
  answers.AddV4("192.0.0.170");
  answers.AddOther();
  answers.AddV6("2001:db8::1");  // not a NAT64 answer
  answers.AddV6("64:ff9b::c000:ab");
  answers.AddV6("2001:db8:1:2::c000:aa");
  in6_addr out{};
  ASSERT_TRUE(PickNat64Answer(answers.head(), V4("10.1.2.3"), false, out));
  EXPECT_EQ(Text(out), "64:ff9b::a01:203");

  // When the system synthesises, the first IPv6 answer is taken as it is.
  ASSERT_TRUE(PickNat64Answer(answers.head(), V4("10.1.2.3"), true, out));
  EXPECT_EQ(Text(out), "2001:db8::1");

  Answers only_v4;
  only_v4.AddV4("10.1.2.3");
  EXPECT_FALSE(PickNat64Answer(only_v4.head(), V4("10.1.2.3"), false, out));
  // A null list is an empty one and fails even when the first IPv6 answer would be enough.
  EXPECT_FALSE(PickNat64Answer(nullptr, V4("10.1.2.3"), true, out));
}

TEST(Nat64PrefixThreads, NoSynthesisUnlessIpv6Only) {
  // The return value tells whether the namespace could be made; without one the body's
  // expectations prove nothing, so the test is skipped.
  bool ran = platform::network::testing::RunInNewNetns([] {
    in6_addr out{};
    EXPECT_FALSE(ConvertV4toNat64V6(V4("10.1.2.3"), out));
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

}  // namespace
