/*
 * Drives the address book with fake resolvers, clocks and network state, and checks the candidates
 * it returns. The servers are process-wide, so the fixture resets them before each of its tests,
 * while the resolver tables, the history folder and the NetSource are new each time. A fixture
 * test fills the book and the tables, then asks for long-link or short-link candidates through
 * helpers that build the NetSource on first use. It then checks the items, the questions put to
 * the resolvers, the lookup records or the history file. The test for unset hosts runs in a
 * process of its own, and the last test mixes setters, reports and attempts on several threads.
 */
#include "core/stn/src/net_source.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app.h"
#include "core/baseevent/active_logic.h"
#include "gtest/gtest.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

// The order matters: the long-link debug IP is expected under the first host's name, and the debug
// IP cases depend on which host comes first. SetUp clears the debug IP and backup list of these
// three hosts only.
const std::vector<std::string> kHosts = {"im1.example", "im2.example", "im3.example"};

// Answers from fixed tables; counts the questions per host.
class FakeResolvers {
 public:
  // Host to IPs, in answer order. A host that is missing here gets an empty answer, which is how a
  // test makes a resolver know nothing.
  std::map<std::string, std::vector<std::string>> host_answers;
  std::map<std::string, std::vector<std::string>> system_answers;

  // Both callbacks keep a pointer to this object, so it must outlive the DnsUtil. The first
  // callback plays the host resolver, the second the system resolver.
  std::unique_ptr<DnsUtil> Make() {
    return std::make_unique<DnsUtil>(
        [this](const std::string& host) { return Answer(host_answers, host_calls, host); },
        [this](const std::string& host) { return Answer(system_answers, system_calls, host); });
  }
  // Indexing inserts a zero for a host that was never asked, so "no question" reads as 0 and needs
  // no special case.
  int HostCalls(const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_calls[host];
  }
  int SystemCalls(const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    return system_calls[host];
  }

 private:
  std::vector<std::string> Answer(const std::map<std::string, std::vector<std::string>>& table,
                                  std::map<std::string, int>& calls, const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the lookup, so a question without an answer counts too.
    ++calls[host];
    auto it = table.find(host);
    return it == table.end() ? std::vector<std::string>() : it->second;
  }

  // Guards the counters and the table lookups, so that a question from another thread cannot race
  // with a test reading a count.
  std::mutex mutex_;
  std::map<std::string, int> host_calls;
  std::map<std::string, int> system_calls;
};

// Member order matters: root_ is built from temp_, and dns_ calls into resolvers_, so each must be
// declared after what it uses.
class NetSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root the history folder would become "/host", outside the temporary directory.
    ASSERT_FALSE(root_.empty());
    // The servers are process-wide: put every one the tests use back to a known state.
    NetSource::SetLongLink(kHosts, {80, 443}, "");
    // Port 8080 is what the short-link tests expect to see when they pass port 0.
    NetSource::SetShortlink(8080, "");
    for (const std::string& host : kHosts) {
      // An empty IP removes the host's debug entry. One left by an earlier test would bypass the
      // resolvers and spoil the counts.
      NetSource::SetDebugIP(host, "");
      // Backup passes store system answers in the book, so lists can remain even from tests that
      // never called SetBackupIPs.
      NetSource::SetBackupIPs(host, {});
    }
    dns_ = resolvers_.Make();
  }
  // The source's callbacks read members declared after source_, which would be destroyed before
  // it. Resetting it here ends the source while they all still exist.
  void TearDown() override { source_.reset(); }

  // Builds the source on the first call and returns the same one afterwards, so history builds up
  // within a test. The callbacks read the members when called, so a test may change active_,
  // net_type_ or tick_ at any moment, even after the source exists.
  NetSource& Source() {
    if (source_) return *source_;
    NetSource::Environment env;
    env.is_active = [this] { return active_; };
    env.net_info = [this] { return net_type_; };
    env.report_dns_profile = [this](const DnsProfile& p) { profiles_.push_back(p); };
    env.history.folder = root_ + "/host";
    // Type -1 stands for no network and yields an empty key. Any other type maps to one fixed key,
    // so all records of a test belong to the same network.
    env.history.network_key = [this](std::string& key) {
      key = net_type_ == -1 ? "" : "wifi-a";
      return net_type_;
    };
    // Tick time moves only when a test adds to tick_, and wall time stands still, so results do
    // not depend on how fast the test runs.
    env.history.tick_ms = [this] { return tick_; };
    env.history.now_seconds = [] { return int64_t{1700000000}; };
    source_ = std::make_unique<NetSource>(env);
    return *source_;
  }

  // Also checks, on each call, that the returned flag agrees with whether there are candidates.
  std::vector<IPPortItem> LongItems() {
    std::vector<IPPortItem> items;
    bool ok = Source().GetLongLinkItems(items, *dns_);
    EXPECT_EQ(ok, !items.empty());
    return items;
  }
  std::vector<IPPortItem> ShortItems(const std::vector<std::string>& hosts, uint16_t port = 0) {
    std::vector<IPPortItem> items;
    bool ok = Source().GetShortLinkItems(hosts, items, *dns_, port);
    EXPECT_EQ(ok, !items.empty());
    return items;
  }
  // A source without items has no entry. Callers index the returned map, which then gives 0.
  static std::map<IPSource, int> CountBySource(const std::vector<IPPortItem>& items) {
    std::map<IPSource, int> count;
    for (const IPPortItem& item : items) ++count[item.source_type];
    return count;
  }
  // Reports alone are not expected to reach the file; call ClearCache first.
  std::string ReadHistoryFile() { return qtest::ReadFileText(root_ + "/host/ipportrecords2.xml"); }

  qtest::TempDir temp_{"net_source_test"};
  std::string root_ = temp_.path();
  FakeResolvers resolvers_;
  std::unique_ptr<DnsUtil> dns_;
  std::unique_ptr<NetSource> source_;
  std::vector<DnsProfile> profiles_;
  bool active_ = true;
  int net_type_ = 1;
  int64_t tick_ = 2000000000;
};

// The resolvers would answer, so an empty result can only come from the missing hosts. The checks
// run in the child process, which passes its verdict back as the exit code: 0 only if the call
// failed, gave no items and logged the error.
TEST(NetSourceFreshThreads, NoLongLinkHostEverSet) {
  // This style runs the test binary again for the child. A plain fork would inherit the hosts that
  // earlier tests had set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: nothing has set a host yet.
  EXPECT_EXIT(
      {
        LogCapture capture(kLevelError);
        NetSource::Environment env;
        env.is_active = [] { return true; };
        env.net_info = [] { return 1; };
        env.report_dns_profile = [](const DnsProfile&) {};
        env.history.network_key = [](std::string& key) {
          key = "k";
          return 1;
        };
        NetSource source(env);
        DnsUtil dns([](const std::string&) { return std::vector<std::string>{"1.1.1.1"}; },
                    [](const std::string&) { return std::vector<std::string>{"2.2.2.2"}; });
        std::vector<IPPortItem> items;
        bool ok = source.GetLongLinkItems(items, dns);
        exit(!ok && items.empty() && capture.Contains("longlink host empty.") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

using NetSourceBookThreads = NetSourceTest;

TEST_F(NetSourceBookThreads, SettersAndGetters) {
  NetSource::SetLongLink({}, {8000}, "10.9.9.9");  // empty host list keeps the hosts
  EXPECT_EQ(NetSource::LongLinkHosts(), kHosts);
  // Filled beforehand to show that the getter replaces the contents and does not append.
  std::vector<uint16_t> ports = {1, 2, 3};
  NetSource::LongLinkPorts(ports);
  EXPECT_EQ(ports, std::vector<uint16_t>{8000});
  EXPECT_EQ(NetSource::LongLinkDebugIP(), "10.9.9.9");
  // Unlike an empty host list, an empty port list is stored, and an empty debug IP clears the old
  // one.
  NetSource::SetLongLink({"only.example"}, {}, "");
  EXPECT_EQ(NetSource::LongLinkHosts(), std::vector<std::string>{"only.example"});
  NetSource::LongLinkPorts(ports);
  EXPECT_TRUE(ports.empty());
  EXPECT_EQ(NetSource::LongLinkDebugIP(), "");

  NetSource::SetShortlink(8443, "10.8.8.8");
  EXPECT_EQ(NetSource::ShortLinkPort(), 8443);
  EXPECT_EQ(NetSource::ShortLinkDebugIP(), "10.8.8.8");

  std::vector<std::string> ips = {"untouched"};
  NetSource::BackupIPs("never.example", ips);
  EXPECT_EQ(ips, std::vector<std::string>{"untouched"});
  NetSource::SetBackupIPs("im1.example", {"3.3.3.3", "4.4.4.4"});
  NetSource::BackupIPs("im1.example", ips);
  EXPECT_EQ(ips, (std::vector<std::string>{"3.3.3.3", "4.4.4.4"}));
}

// A long link takes the first host that has its own debug IP, one candidate per port, and prefers
// it to the long-link debug IP. A short link takes every host with a debug IP, then adds the
// short-link debug IP under the first host's name. So with im2 and im3 set, the long link gives
// im2 on 80 and 443, and the short link gives im2 and im3 on 8080.
TEST_F(NetSourceBookThreads, DebugIPCandidatesAndTheirDescription) {
  struct Case {
    const char* name;
    std::string longlink_debugip;
    std::string shortlink_debugip;
    std::map<std::string, std::string> debug_ips;
    std::string long_items;   // DescribeItems of the long-link candidates
    std::string short_items;  // of the short-link candidates for kHosts, port 0
  };
  const Case cases[] = {
      {"long-link debug IP, two ports",
       "10.0.0.9",
       "",
       {},
       "10.0.0.9:80:im1.example:DebugIP|10.0.0.9:443:im1.example:DebugIP",
       ""},
      {"debug IPs of the second and third hosts",
       "10.0.0.9",
       "",
       {{"im2.example", "10.0.0.2"}, {"im3.example", "10.0.0.3"}},
       "10.0.0.2:80:im2.example:DebugIP|10.0.0.2:443:im2.example:DebugIP",
       "10.0.0.2:8080:im2.example:DebugIP|10.0.0.3:8080:im3.example:DebugIP"},
      {"and a short-link debug IP",
       "",
       "10.0.0.8",
       {{"im2.example", "10.0.0.2"}, {"im3.example", "10.0.0.3"}},
       "10.0.0.2:80:im2.example:DebugIP|10.0.0.2:443:im2.example:DebugIP",
       "10.0.0.2:8080:im2.example:DebugIP|10.0.0.3:8080:im3.example:DebugIP|"
       "10.0.0.8:8080:im1.example:DebugIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetSource::SetLongLink(kHosts, {80, 443}, c.longlink_debugip);
    NetSource::SetShortlink(8080, c.shortlink_debugip);
    // Debug IPs outlive a case, so those of the previous case must go before this one's are set.
    for (const std::string& host : kHosts) NetSource::SetDebugIP(host, "");
    for (const auto& [host, ip] : c.debug_ips) NetSource::SetDebugIP(host, ip);
    EXPECT_EQ(NetSource::DescribeItems(LongItems()), c.long_items);
    // Without any short-link debug IP the attempt would go on to the resolvers and break the zero
    // counts checked after the loop.
    if (!c.short_items.empty()) {
      EXPECT_EQ(NetSource::DescribeItems(ShortItems(kHosts)), c.short_items);
    }
  }
  // Debug candidates replace the lookup entirely: neither resolver is asked.
  for (const std::string& host : kHosts) {
    EXPECT_EQ(resolvers_.HostCalls(host), 0);
    EXPECT_EQ(resolvers_.SystemCalls(host), 0);
  }

  // A caller's port wins over the configured one.
  EXPECT_EQ(NetSource::DescribeItems(ShortItems({"im3.example"}, 9000)),
            "10.0.0.3:9000:im3.example:DebugIP|10.0.0.8:9000:im3.example:DebugIP");
  // Removing a debug IP; removing one that is not there changes nothing.
  NetSource::SetDebugIP("im2.example", "");
  // im1.example has no debug IP at this point, so this is the removal that must change nothing.
  NetSource::SetDebugIP("im1.example", "");
  NetSource::SetShortlink(8080, "");
  EXPECT_EQ(NetSource::DescribeItems(ShortItems(kHosts)), "10.0.0.3:8080:im3.example:DebugIP");
}

TEST(NetSourceDescribe, ItemsJoinedByBar) {
  IPPortItem a;
  a.str_ip = "10.0.0.1";
  a.port = 80;
  a.source_type = kIPSourceNewDns;
  a.str_host = "imhost";
  IPPortItem b = a;
  // An IPv6 address is written without brackets, so its colons run straight into the port: fd00::1
  // and 443 become fd00::1:443.
  b.str_ip = "fd00::1";
  b.port = 443;
  b.source_type = kIPSourceBackup;
  EXPECT_EQ(NetSource::DescribeItems({}), "");
  EXPECT_EQ(NetSource::DescribeItems({a}), "10.0.0.1:80:imhost:NewDNSIP");
  EXPECT_EQ(NetSource::DescribeItems({a, b}),
            "10.0.0.1:80:imhost:NewDNSIP|fd00::1:443:imhost:BackupIP");
}

TEST_F(NetSourceBookThreads, HostResolverThenSystemResolverWithLookupRecords) {
  // One host and one port make one candidate per IP, so the lists below show directly which
  // resolver supplied what.
  NetSource::SetLongLink({"im1.example"}, {80}, "");
  resolvers_.host_answers["im1.example"] = {"1.1.1.1"};
  resolvers_.system_answers["im1.example"] = {"2.2.2.2"};
  std::vector<IPPortItem> items = LongItems();
  // Host resolver first; the backup pass asks the system and adds a shuffled backup candidate.
  EXPECT_EQ(NetSource::DescribeItems(items),
            "1.1.1.1:80:im1.example:NewDNSIP|2.2.2.2:80:im1.example:BackupIP");
  ASSERT_EQ(profiles_.size(), 2u);
  EXPECT_EQ(profiles_[0].dns_type, kType_NewDns);
  EXPECT_EQ(profiles_[0].host, "im1.example");
  EXPECT_EQ(profiles_[0].err_type, 0);
  EXPECT_EQ(profiles_[1].dns_type, kType_Dns);

  // The host resolver knows nothing: the system resolver's IPs are DNS candidates.
  profiles_.clear();
  resolvers_.host_answers.clear();
  NetSource::SetBackupIPs("im1.example", {"3.3.3.3"});
  items = LongItems();
  EXPECT_EQ(NetSource::DescribeItems(items),
            "2.2.2.2:80:im1.example:DNSIP|3.3.3.3:80:im1.example:BackupIP");
  ASSERT_EQ(profiles_.size(), 2u);
  EXPECT_EQ(profiles_[0].dns_type, kType_NewDns);
  // An empty answer from the host resolver is recorded as a failed lookup, ahead of the successful
  // system lookup that follows it.
  EXPECT_EQ(profiles_[0].err_type, 9);
  EXPECT_EQ(profiles_[0].err_code, -1);
  EXPECT_EQ(profiles_[1].dns_type, kType_Dns);
  EXPECT_EQ(profiles_[1].host, "");
  EXPECT_EQ(profiles_[1].err_type, 0);

  // Nobody knows the host and it has no backup list: no candidates.
  resolvers_.system_answers.clear();
  NetSource::SetBackupIPs("im1.example", {});
  EXPECT_TRUE(LongItems().empty());
}

// An active application gets up to five DNS candidates from a host and six in all. Here im1 has 3
// IPs on 2 ports, six possible, and is cut to five; im2 could give four but only one place is
// left.
TEST_F(NetSourceBookThreads, ActiveBudget) {
  NetSource::SetLongLink({"im1.example", "im2.example"}, {80, 443}, "");
  resolvers_.host_answers["im1.example"] = {"1.0.0.1", "1.0.0.2", "1.0.0.3"};
  resolvers_.host_answers["im2.example"] = {"2.0.0.1", "2.0.0.2"};
  resolvers_.system_answers["im1.example"] = {"1.9.9.9"};
  resolvers_.system_answers["im2.example"] = {"2.9.9.9"};
  std::vector<IPPortItem> items = LongItems();
  ASSERT_EQ(items.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].str_host, "im1.example") << i;
  EXPECT_EQ(items[5].str_host, "im2.example");  // the first host filled 5: one more
  EXPECT_EQ(CountBySource(items)[kIPSourceNewDns], 6);
  // The backup pass ran for every host and kept what the system said.
  for (const char* host : {"im1.example", "im2.example"}) {
    // The backup pass runs even though DNS candidates already fill all six places, so later
    // attempts have a list ready.
    EXPECT_EQ(resolvers_.SystemCalls(host), 1) << host;
    std::vector<std::string> backup;
    NetSource::BackupIPs(host, backup);
    EXPECT_EQ(backup.size(), 1u) << host;
  }
  // The next attempt finds the backup lists in the book.
  LongItems();
  EXPECT_EQ(resolvers_.SystemCalls("im1.example"), 1);

  // Five DNS candidates from a single host: that host "filled" the budget, so the
  // backup pass runs with the limit of 6 and its candidates are cut to one.
  NetSource::SetLongLink({"im3.example"}, {80}, "");
  resolvers_.host_answers["im3.example"] = {"3.0.0.1", "3.0.0.2", "3.0.0.3", "3.0.0.4", "3.0.0.5"};
  resolvers_.system_answers["im3.example"] = {"3.9.9.1", "3.9.9.2", "3.9.9.3"};
  items = LongItems();
  // Five IPs on one port give five DNS candidates, which leaves one of the six places for the
  // three backup IPs.
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(CountBySource(items)[kIPSourceNewDns], 5);
  EXPECT_EQ(CountBySource(items)[kIPSourceBackup], 1);
  EXPECT_EQ(resolvers_.SystemCalls("im3.example"), 1);
  std::vector<std::string> backup;
  NetSource::BackupIPs("im3.example", backup);
  // The cut applies to the candidates only; the book keeps all three IPs from the system.
  EXPECT_EQ(backup.size(), 3u);
}

// An inactive application gets four DNS candidates shared among the hosts, plus one backup.
TEST_F(NetSourceBookThreads, InactiveBudget) {
  active_ = false;
  // Three IPs on two ports make six possible candidates per host, more than any share, so the
  // budget and not the supply sets the counts.
  resolvers_.host_answers["im1.example"] = {"1.0.0.1", "1.0.0.2", "1.0.0.3"};
  resolvers_.host_answers["im2.example"] = {"2.0.0.1", "2.0.0.2", "2.0.0.3"};
  resolvers_.host_answers["im3.example"] = {"3.0.0.1", "3.0.0.2", "3.0.0.3"};
  NetSource::SetBackupIPs("im1.example", {"1.9.9.1", "1.9.9.2"});
  NetSource::SetBackupIPs("im2.example", {"2.9.9.1", "2.9.9.2"});
  NetSource::SetBackupIPs("im3.example", {"3.9.9.1", "3.9.9.2"});
  struct Case {
    std::vector<std::string> hosts;
    std::vector<int> dns_per_host;  // DNS candidates of each host, in order
  };
  // When four does not divide evenly, the earlier host gets the extra place: three hosts get 2, 1
  // and 1.
  const Case cases[] = {
      {{"im1.example"}, {4}},
      {{"im1.example", "im2.example"}, {2, 2}},
      {{"im1.example", "im2.example", "im3.example"}, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts.size());
    NetSource::SetLongLink(c.hosts, {80, 443}, "");
    std::vector<IPPortItem> items = LongItems();
    ASSERT_EQ(items.size(), 5u);  // four from DNS, then backups up to five
    // Runs on across the hosts, so the items must come grouped by host and in the order of the
    // host list.
    size_t at = 0;
    for (size_t h = 0; h < c.hosts.size(); ++h) {
      for (int i = 0; i < c.dns_per_host[h]; ++i, ++at) {
        EXPECT_EQ(items[at].str_host, c.hosts[h]);
        EXPECT_EQ(items[at].source_type, kIPSourceNewDns);
      }
    }
    // The single backup place goes to the first host, although all three have backup lists.
    EXPECT_EQ(items[4].source_type, kIPSourceBackup);
    EXPECT_EQ(items[4].str_host, "im1.example");
  }

  // Five hosts or more: the first four give one each.
  std::vector<std::string> many = {"im1.example", "im2.example", "im3.example", "im4.example",
                                   "im5.example"};
  // With one IP here and one port below, each host can give just one candidate.
  for (const std::string& host : many) resolvers_.host_answers[host] = {"9.0.0.1"};
  NetSource::SetLongLink(many, {80}, "");
  std::vector<IPPortItem> items = LongItems();
  // Only a lower bound, because backups may follow the four DNS candidates. It must be an ASSERT,
  // since the loop below indexes the first four.
  ASSERT_GE(items.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i].str_host, many[i]);
  // The four places are full before the fifth host's turn, so its name is not even looked up.
  EXPECT_EQ(resolvers_.HostCalls("im5.example"), 0);
}

TEST_F(NetSourceBookThreads, ShortLinkCandidatesUseTheirPort) {
  resolvers_.host_answers["im1.example"] = {"1.1.1.1"};
  // Port 0 falls back to the 8080 from SetUp. No backup follows, as neither the book nor the
  // system resolver has an IP for this host.
  EXPECT_EQ(NetSource::DescribeItems(ShortItems({"im1.example"})),
            "1.1.1.1:8080:im1.example:NewDNSIP");
  EXPECT_EQ(NetSource::DescribeItems(ShortItems({"im1.example"}, 9999)),
            "1.1.1.1:9999:im1.example:NewDNSIP");
  EXPECT_TRUE(ShortItems({}).empty());
}

TEST_F(NetSourceBookThreads, ReportsFeedTheHistory) {
  NetSource::SetLongLink({"im1.example"}, {80}, "");
  resolvers_.host_answers["im1.example"] = {"1.1.1.1", "2.2.2.2"};
  for (int i = 0; i < 3; ++i) {
    Source().ReportLongIP(false, "1.1.1.1", 80);
    // Puts 11 seconds of tick time between the failures, so they do not all fall at the same
    // moment.
    tick_ += 11000;
  }
  EXPECT_EQ(NetSource::DescribeItems(LongItems()), "2.2.2.2:80:im1.example:NewDNSIP");

  // A successful test connection lifts the ban.
  Source().UnbanIP("1.1.1.1");
  EXPECT_EQ(LongItems().size(), 2u);

  // Results that are ignored, and one that is kept for port 0.
  Source().ReportLongIP(false, "5.5.5.5", 0);
  Source().ReportLongIP(false, "", 80);
  Source().ReportShortIP(false, "", "im1.example", 80);
  // Unlike a long-link report, a short-link report with port 0 is recorded.
  Source().ReportShortIP(false, "6.6.6.6", "im1.example", 0);
  // Without a network, reports of both kinds must leave no trace.
  net_type_ = -1;
  Source().ReportLongIP(false, "7.7.7.7", 80);
  Source().ReportShortIP(false, "7.7.7.7", "im1.example", 80);
  // The network must be back before ClearCache, so that the records of "wifi-a" are the current
  // ones again.
  net_type_ = 1;
  Source().ClearCache();  // writes the file
  std::string text = ReadHistoryFile();
  EXPECT_EQ(text.find("5.5.5.5"), std::string::npos);
  EXPECT_EQ(text.find("7.7.7.7"), std::string::npos);
  EXPECT_EQ(text.find("ip=\"\""), std::string::npos);
  EXPECT_NE(text.find("<item ip=\"6.6.6.6\" port=\"0\" historyresult=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<item ip=\"1.1.1.1\" port=\"80\" historyresult=\"7\"/>"), std::string::npos);
}

TEST_F(NetSourceBookThreads, ProcessAddressBookKeepsItsHistoryUnderTheAppFilePath) {
  qtest::FakeAppCallback app(root_);
  // The application callback and the account must be in place before GetAppFilePath is asked, both
  // here and by the NetSource constructor.
  app.Install();
  ASSERT_TRUE(app.SetAccount("alice"));
  // Creates the parent in which the "host" folder is expected. The result is ignored, since the
  // check at the end shows whether the file could be written.
  mkdir(core::app::GetAppFilePath().c_str(), 0700);
  ActiveLogic active_logic;
  std::string history_file = core::app::GetAppFilePath() + "/host/ipportrecords2.xml";
  {
    NetSource source(active_logic);
    source.ReportLongIP(false, "1.2.3.4", 80);
    source.ClearCache();
  }
  // Written whatever this machine's network is (without one the history is empty).
  EXPECT_EQ(access(history_file.c_str(), F_OK), 0) << history_file;
}

// A debug IP with no port to pair it with yields nothing, and the attempt does not fall back to
// the host resolver.
TEST_F(NetSourceBookThreads, LongLinkDebugIPWithoutPortsGivesNoCandidate) {
  NetSource::SetLongLink(kHosts, {}, "10.0.0.9");
  std::vector<IPPortItem> items;
  EXPECT_FALSE(Source().GetLongLinkItems(items, *dns_));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(resolvers_.HostCalls("im1.example"), 0);
}

}  // namespace
}  // namespace core::stn

namespace core::stn {
namespace {

TEST(NetSourceThreads, SettersReportsAndCandidatesFromSeveralThreads) {
  NetSource::Environment env;
  env.is_active = [] { return true; };
  env.net_info = [] { return 1; };
  env.report_dns_profile = [](const DnsProfile&) {};
  env.history.network_key = [](std::string& key) {
    key = "wifi-a";
    return 1;
  };
  NetSource source(env);
  // Set before the threads start, so that the first attempts already find hosts.
  NetSource::SetLongLink({"t1.example", "t2.example"}, {80, 443}, "");
  // Atomic because two threads poll it while the main thread sets it.
  std::atomic<bool> stop{false};

  // Keeps changing the second port, the backup list and a debug IP that comes and goes, so
  // attempts meet the book in changing states.
  std::thread setter([&] {
    for (int i = 0; !stop; ++i) {
      NetSource::SetLongLink({"t1.example", "t2.example"}, {80, static_cast<uint16_t>(i % 2 + 1)},
                             "");
      NetSource::SetBackupIPs("t2.example", {"9.9.9." + std::to_string(i % 200)});
      NetSource::SetDebugIP("t3.example", i % 2 ? "10.0.0.3" : "");
    }
  });
  // Shares one source with the link threads, so history is written while candidates are being
  // chosen from it.
  std::thread reporter([&] {
    for (int i = 0; !stop; ++i) {
      source.ReportLongIP(i % 3 != 0, "1.1.1." + std::to_string(i % 4), 80);
      source.ReportShortIP(false, "1.1.1.1", "t1.example", 8080);
      if (i % 50 == 0) source.UnbanIP("1.1.1.1");
    }
  });
  std::vector<std::thread> links;
  for (int t = 0; t < 2; ++t) {
    links.emplace_back([&] {
      DnsUtil dns(
          [](const std::string&) {
            return std::vector<std::string>{"1.1.1.1", "1.1.1.2"};
          },
          [](const std::string&) { return std::vector<std::string>{"2.2.2.2"}; });
      for (int i = 0; i < 30; ++i) {
        std::vector<IPPortItem> items;
        source.GetLongLinkItems(items, dns);
        // Six is the limit for an active application, and it must hold whatever the setter has
        // just changed.
        EXPECT_LE(items.size(), 6u);
        // Empties the vector so that the next check sees short-link candidates alone.
        items.clear();
        source.GetShortLinkItems({"t1.example", "t3.example"}, items, dns, 0);
        EXPECT_FALSE(items.empty());
      }
    });
  }
  // The link threads end by themselves after 30 rounds. Joining them before stop is set keeps the
  // setter and the reporter busy for the whole of their run.
  for (std::thread& t : links) t.join();
  stop = true;
  setter.join();
  reporter.join();
}

}  // namespace
}  // namespace core::stn
