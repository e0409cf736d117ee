/*
 * Drives SimpleIPPortSort through an Environment whose clocks and network key are fixture members,
 * so a test moves time or changes network by assigning to tick_, now_, key_ and type_. Results go
 * in through RecordResult and come back out in three ways: as in-memory bits from BanRecords, as
 * kept or dropped candidates from FilterAndSort, and as the text of the history file. Destroying
 * the object writes that file and constructing one reads it, so the tests call sort_.reset()
 * before ReadFile or WriteFile and Make afterwards. Millisecond ticks govern bans and rate limits,
 * while wall-clock seconds govern how long a saved record lives.
 */
#include "core/stn/src/simple_ipport_sort.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "gtest/gtest.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

// Well above zero, because a stamp of 0 in a BanRecord means that this process has seen no such
// result.
constexpr int64_t kStartTick = 2000000000;
constexpr int64_t kStartSecond = 1700000000;

class SimpleIPPortSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    folder_ = root_ + "/host";
    path_ = folder_ + "/ipportrecords2.xml";
  }
  // Destruction saves the history and may call the environment's lambdas, which read fixture
  // members, so it happens while the fixture is still whole.
  void TearDown() override { sort_.reset(); }

  // Drops the old object before building the new one. With a plain assignment the new object would
  // read the file first, and the old one would save over it afterwards.
  SimpleIPPortSort& Make() {
    sort_.reset();
    SimpleIPPortSort::Environment env;
    env.folder = folder_;
    // The lambdas capture the fixture and not the values, so a later change of key_, type_, tick_
    // or now_ reaches an object that already exists.
    env.network_key = [this](std::string& key) {
      key = key_;
      return type_;
    };
    env.tick_ms = [this] { return tick_; };
    env.now_seconds = [this] { return now_; };
    sort_ = std::make_unique<SimpleIPPortSort>(env);
    return *sort_;
  }
  void Restart() {
    sort_.reset();
    Make();
  }

  // The result of mkdir is ignored because the folder usually exists already. Call this only while
  // sort_ is empty, since a live object would overwrite the text when it is destroyed.
  void WriteFile(const std::string& text) {
    mkdir(folder_.c_str(), 0700);
    ASSERT_TRUE(qtest::WriteFileText(path_, text));
  }
  std::string ReadFile() { return qtest::ReadFileText(path_); }
  // Gives an empty list both for an empty folder and for one that cannot be opened. The names come
  // in readdir order, which is unspecified, so tests should compare at most one entry or sort
  // first.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

  static IPPortItem Item(const std::string& ip, uint16_t port) {
    IPPortItem item;
    item.str_ip = ip;
    item.port = port;
    item.source_type = kIPSourceDNS;
    item.str_host = "im.example";
    return item;
  }
  // Whether FilterAndSort keeps |ip|:|port|.
  bool Kept(const std::string& ip, uint16_t port) {
    // One candidate against a limit of 10, so an empty result can only come from the ban and not
    // from the count.
    std::vector<IPPortItem> items = {Item(ip, port)};
    sort_->FilterAndSort(items, 10);
    return !items.empty();
  }
  std::vector<SimpleIPPortSort::BanRecord> Records() { return sort_->BanRecords(); }

  // Members are initialised in this order and destroyed in reverse: root_ needs temp_ to exist,
  // and sort_ comes last so that it is gone before the values its lambdas read.
  qtest::TempDir temp_{"ipport_sort_test"};
  std::string root_ = temp_.path();
  std::string folder_;
  std::string path_;
  std::string key_ = "wifi-a";
  int type_ = 1;
  int64_t tick_ = kStartTick;
  int64_t now_ = kStartSecond;
  std::unique_ptr<SimpleIPPortSort> sort_;
};

// Replays each case's results at offsets from kStartTick, then asks at query_ms whether the pair
// is kept. A ban needs at least three failures among the eight newest results and a last failure
// less than 360000 ms ago.
TEST_F(SimpleIPPortSortTest, BanRule) {
  struct Result {
    int64_t at_ms;
    bool success;
  };
  struct Case {
    const char* name;
    std::vector<Result> results;  // all for 1.2.3.4:80
    int64_t query_ms;
    bool banned;
    uint8_t records;
  };
  // The failures are 11000 ms apart because one that comes within 10000 ms of the previous failure
  // is not recorded. After the last one at 22000, a failure at 32000 is exactly 10000 ms later and
  // still ignored, while one at 32001 counts.
  const std::vector<Result> three_failures = {{0, false}, {11000, false}, {22000, false}};
  auto with = [&](std::vector<Result> more) {
    std::vector<Result> all = three_failures;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The newest result is bit 0 and older ones move left. One success turns 0b111 into 0b1110, five
  // turn it into 0b11100000, and eight push all three failures out of the byte. The success at
  // 23000 is recorded only 1000 ms after a failure, because the rate limit compares results of the
  // same kind.
  const Case cases[] = {
      {"two failures", {{0, false}, {11000, false}}, 11000, false, 0b11},
      {"three failures, just after", three_failures, 22000, true, 0b111},
      {"three failures, 359999 ms later", three_failures, 22000 + 359999, true, 0b111},
      {"three failures, 360000 ms later", three_failures, 22000 + 360000, false, 0b111},
      {"a fourth failure 5 s later is rate-limited", with({{27000, false}}), 22000 + 359999, true,
       0b111},
      {"a fourth failure 10 s later is rate-limited", with({{32000, false}}), 22000 + 359999, true,
       0b111},
      {"a fourth failure 10.001 s later counts", with({{32001, false}}), 32001 + 359999, true,
       0b1111},
      {"a success does not lift the ban", with({{23000, true}}), 23000, true, 0b1110},
      {"three failures among the newest eight",
       with({{33000, true}, {44000, true}, {55000, true}, {66000, true}, {77000, true}}), 77000,
       true, 0b11100000},
      {"eight successes push the failures out",
       with({{33000, true},
             {44000, true},
             {55000, true},
             {66000, true},
             {77000, true},
             {88000, true},
             {99000, true},
             {110000, true}}),
       110000, false, 0},
      {"failures spread over eight, two of them old",
       {{0, false}, {11000, true}, {22000, false}, {33000, true}, {44000, false}},
       44000,
       true,
       0b10101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The object must go before the file does: its destructor saves, so unlinking first would
    // leave the previous case's history for Make to load.
    sort_.reset();
    unlink(path_.c_str());
    tick_ = kStartTick;
    Make();
    for (const Result& r : c.results) {
      tick_ = kStartTick + r.at_ms;
      sort_->RecordResult("1.2.3.4", 80, r.success);
    }
    tick_ = kStartTick + c.query_ms;
    EXPECT_EQ(!Kept("1.2.3.4", 80), c.banned);
    EXPECT_TRUE(Kept("1.2.3.4", 443));  // another port of the same IP is not touched
    // Still one record, so asking about port 443 has not added an entry for it.
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records().at(0).records, c.records);
  }
}

TEST_F(SimpleIPPortSortTest, HistoryResultLoadsAsEightFoldedBits) {
  struct Case {
    const char* value;
    uint8_t bits;
  };
  // Each non-zero byte k of the stored number sets bit 7 - k. For example 257 is 0x0101, so bytes
  // 0 and 1 set bits 7 and 6, and 65536 has only byte 2 set, which gives bit 5. Text that is not a
  // number counts as 0.
  const Case cases[] = {
      {"0", 0b00000000},
      {"1", 0b10000000},
      {"7", 0b10000000},  // three newest failed: one set bit, not banned
      {"257", 0b11000000},
      {"65536", 0b00100000},
      {"72057594037927936", 0b00000001},  // 1 << 56
      {"-1", 0b11111111},
      {"-9223372036854775808", 0b00000001},  // only bit 63
      {"nonsense", 0b00000000},
  };
  std::string text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    text += "<item ip=\"10.0.0." + std::to_string(i) + "\" port=\"80\" historyresult=\"" +
            cases[i].value + "\"/>\n";
  }
  // Five seconds old, so the record is neither expired nor from the future and its items are
  // loaded.
  WriteFile("<record netinfo=\"wifi-a\" time=\"" + std::to_string(kStartSecond - 5) + "\">\n" +
            text + "</record>\n");
  Make();
  std::vector<SimpleIPPortSort::BanRecord> records = Records();
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[i].ip, "10.0.0." + std::to_string(i));
    EXPECT_EQ(records[i].records, cases[i].bits) << cases[i].value;
    // Tick stamps belong to one process, so the file does not carry them over. Without a failure
    // stamp even the item with all eight bits set stays a candidate.
    EXPECT_EQ(records[i].last_fail_time, 0);
    EXPECT_EQ(records[i].last_suc_time, 0);
  }
  // A loaded record bans nothing until a failure is recorded in this process.
  EXPECT_TRUE(Kept("10.0.0.6", 80));
}

TEST_F(SimpleIPPortSortTest, FileSurvivesARestart) {
  Make();
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});  // folder made, nothing written yet
  sort_->RecordResult("1.2.3.4", 80, false);
  tick_ += 11000;
  sort_->RecordResult("1.2.3.4", 80, true);
  tick_ += 11000;
  sort_->RecordResult("1.2.3.4", 80, true);
  // Recorded at the same tick as the result before it, which works because the rate limit is kept
  // per pair.
  sort_->RecordResult("5.6.7.8", 443, false);
  sort_.reset();

  // Failure, success, success reads 0b100 with the newest result in bit 0, hence 4. The time is
  // that of the first result in wall-clock seconds.
  EXPECT_EQ(ReadFile(),
            "<record netinfo=\"wifi-a\" time=\"1700000000\">\n"
            "    <item ip=\"1.2.3.4\" port=\"80\" historyresult=\"4\"/>\n"
            "    <item ip=\"5.6.7.8\" port=\"443\" historyresult=\"1\"/>\n"
            "</record>\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ipportrecords2.xml"});

  now_ += 600;
  Make();
  std::vector<SimpleIPPortSort::BanRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].ip, "1.2.3.4");
  EXPECT_EQ(records[0].port, 80);
  // The stored 4 lies wholly in byte 0, which folds to bit 7. The stored 1 of the other pair folds
  // to the same value, so the exact sequence survives only in the file.
  EXPECT_EQ(records[0].records, 0b10000000);
  EXPECT_EQ(records[1].ip, "5.6.7.8");
  EXPECT_EQ(records[1].port, 443);
  EXPECT_EQ(records[1].records, 0b10000000);

  // Further results extend the same items; the record's time does not move.
  sort_->RecordResult("1.2.3.4", 80, false);
  sort_.reset();
  // The stored 4 moves left by one and gains the new failure, 4 * 2 + 1 = 9. The file therefore
  // continues the full 64-bit history and not the folded byte held in memory.
  EXPECT_NE(ReadFile().find("historyresult=\"9\""), std::string::npos);
  EXPECT_NE(ReadFile().find("time=\"1700000000\""), std::string::npos);
}

TEST_F(SimpleIPPortSortTest, RecordsExpireADayAfterTheyWereMade) {
  struct Case {
    int64_t later_s;
    bool kept;
  };
  // A record lives while its age is from 0 to 86399 seconds. At 86400 it has expired, and at -1
  // the clock stands before the record's own time, which drops it as well.
  const Case cases[] = {{0, true}, {86399, true}, {86400, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later_s);
    unlink(path_.c_str());
    now_ = kStartSecond;
    Make();
    sort_->RecordResult("1.2.3.4", 80, false);
    now_ = kStartSecond + 86399;  // results just before the end do not prolong the record
    tick_ += 11000;
    // If this result moved the record's time, the case at 86400 would see an age of one second and
    // keep the record.
    sort_->RecordResult("1.2.3.4", 80, false);
    sort_.reset();
    now_ = kStartSecond + c.later_s;
    Make();
    EXPECT_EQ(Records().size(), c.kept ? 1u : 0u);
    sort_.reset();
    // The record has to vanish from the saved file too, not just from memory, so the check runs
    // after the destructor has written.
    EXPECT_EQ(ReadFile().find("<record") != std::string::npos, c.kept);
  }
}

TEST_F(SimpleIPPortSortTest, DamagedOrHostileFilesLoadWhatIsValid) {
  const std::string good_time = std::to_string(kStartSecond - 10);
  std::string deep;
  // 5000 unclosed levels against the two of a normal file: loading has to give up without
  // exhausting the stack.
  for (int i = 0; i < 5000; ++i) deep += "<record netinfo=\"wifi-a\" time=\"" + good_time + "\">";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ips;  // records loaded for "wifi-a"
  };
  // The noise string is built with an explicit length of 6, since its leading zero byte would
  // otherwise end it at once. An item is skipped when it has no ip or when its port does not fit
  // 16 bits, but a missing port or an unreadable history does not reject it. Among the undated and
  // future records the fourth one loads, so dropping bad records comes before picking the first
  // one of the network.
  const Case cases[] = {
      {"truncated",
       "<record netinfo=\"wifi-a\" time=\"" + good_time + "\">\n<item ip=\"1.1.1.1\" po",
       {}},
      {"binary noise", std::string("\x00\xff<\x01>\x7f", 6), {}},
      {"nested without end", deep, {}},
      {"unknown entity", "<record netinfo=\"&evil;\" time=\"" + good_time + "\"/>", {}},
      {"bad items are skipped",
       "<record netinfo=\"wifi-a\" time=\"" + good_time +
           "\">"
           "<item port=\"80\" historyresult=\"1\"/>"
           "<item ip=\"2.2.2.2\" port=\"70000\" historyresult=\"1\"/>"
           "<item ip=\"3.3.3.3\" port=\"-1\" historyresult=\"1\"/>"
           "<item ip=\"4.4.4.4\" historyresult=\"1\"/>"
           "<item ip=\"5.5.5.5\" port=\"443\" historyresult=\"x\"/>"
           "<other ip=\"6.6.6.6\" port=\"1\"/>"
           "</record>",
       {"4.4.4.4", "5.5.5.5"}},
      {"records without time or from the future are dropped",
       "<record netinfo=\"wifi-a\"><item ip=\"1.1.1.1\" port=\"1\"/></record>"
       "<record netinfo=\"wifi-a\" time=\"" +
           std::to_string(kStartSecond + 1) +
           "\"><item ip=\"2.2.2.2\" port=\"1\"/></record>"
           "<record netinfo=\"wifi-a\" time=\"soon\"><item ip=\"3.3.3.3\" port=\"1\"/></record>"
           "<record netinfo=\"wifi-a\" time=\"" +
           good_time + "\"><item ip=\"4.4.4.4\" port=\"1\"/></record>",
       {"4.4.4.4"}},
      {"only the first record of a network is read",
       "<record netinfo=\"wifi-b\" time=\"" + good_time +
           "\"><item ip=\"9.9.9.9\" port=\"1\"/></record>"
           "<record netinfo=\"wifi-a\" time=\"" +
           good_time +
           "\"><item ip=\"1.1.1.1\" port=\"1\"/></record>"
           "<record netinfo=\"wifi-a\" time=\"" +
           good_time + "\"><item ip=\"2.2.2.2\" port=\"1\"/></record>",
       {"1.1.1.1"}},
      {"entities are decoded",
       "<record netinfo=\"wifi&amp;a\" time=\"" + good_time +
           "\"><item ip=\"1.1.1.1\" port=\"1\"/></record>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.text);
    Make();
    std::vector<std::string> ips;
    for (const auto& r : Records()) ips.push_back(r.ip);
    EXPECT_EQ(ips, c.ips);
    sort_->RecordResult("8.8.8.8", 53, false);  // still usable
    // Saves over the damaged text, so a crash while writing after a failed load would show up here
    // as well.
    sort_.reset();
  }

  // Matches the file's "wifi&amp;a" only once the entity is decoded; the last case above shows the
  // same text giving nothing for "wifi-a".
  key_ = "wifi&a";
  WriteFile("<record netinfo=\"wifi&amp;a\" time=\"" + good_time +
            "\"><item ip=\"1.1.1.1\" port=\"1\"/></record>");
  Make();
  ASSERT_EQ(Records().size(), 1u);
}

TEST_F(SimpleIPPortSortTest, OnlyTheFirstRecordOfANetworkIsUpdated) {
  const std::string t = std::to_string(kStartSecond - 10);
  WriteFile("<record netinfo=\"wifi-a\" time=\"" + t +
            "\"><item ip=\"1.1.1.1\" port=\"1\" historyresult=\"1\"/></record>\n"
            "<record netinfo=\"wifi-a\" time=\"" +
            t + "\"><item ip=\"1.1.1.1\" port=\"1\" historyresult=\"1\"/></record>\n");
  Make();
  sort_->RecordResult("1.1.1.1", 1, false);
  sort_.reset();
  std::string text = ReadFile();
  size_t first = text.find("historyresult=\"3\"");
  ASSERT_NE(first, std::string::npos);
  // The search starts at the updated item, so it finds the second record's history, still 1, while
  // the first has gone from 1 to 3.
  EXPECT_NE(text.find("historyresult=\"1\"", first), std::string::npos);
}

TEST_F(SimpleIPPortSortTest, HistoryGrowsToSixtyFourResultsAndTurnsNegative) {
  Make();
  for (int i = 0; i < 64; ++i) {
    tick_ += 11000;
    // The failure enters at bit 0 and the 63 successes after it move it to bit 63, the sign bit,
    // so the file shows the smallest int64_t. One more success pushes it out and leaves 0.
    sort_->RecordResult("1.2.3.4", 80, i != 0);  // the first (oldest) result failed
  }
  sort_.reset();
  EXPECT_NE(ReadFile().find("historyresult=\"-9223372036854775808\""), std::string::npos);
  Make();
  tick_ += 11000;
  sort_->RecordResult("1.2.3.4", 80, true);
  sort_.reset();
  EXPECT_NE(ReadFile().find("historyresult=\"0\""), std::string::npos);
}

TEST_F(SimpleIPPortSortTest, SaveIsAtomic) {
  Make();
  sort_->RecordResult("1.2.3.4", 80, false);
  // Saves while the object lives on. The folder must then hold the final file alone, with no
  // temporary beside it.
  sort_->InitHistory2BannedList(true);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ipportrecords2.xml"});
  ASSERT_NE(ReadFile().find("<record"), std::string::npos);

  // A target that cannot be replaced: the save fails and leaves no temporary behind.
  unlink(path_.c_str());
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  // With an entry inside, the folder standing at the file's path cannot be removed by a plain
  // rmdir either, so the save has no way to succeed.
  ASSERT_EQ(mkdir((path_ + "/keep").c_str(), 0700), 0);
  tick_ += 11000;
  sort_->RecordResult("1.2.3.4", 80, false);
  sort_.reset();
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ipportrecords2.xml"});
  rmdir((path_ + "/keep").c_str());
  rmdir(path_.c_str());
}

TEST_F(SimpleIPPortSortTest, MissingFolderIsCreatedAndAnUncreatableOneIsHarmless) {
  Make();
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  sort_.reset();

  // The clocks are left unset here, so these objects run on the process's own time sources.
  SimpleIPPortSort::Environment env;
  env.folder = root_ + "/no/such/host";  // one level only: not created
  env.network_key = [](std::string& key) {
    key = "k";
    return 1;
  };
  {
    SimpleIPPortSort sort(env);
    sort.RecordResult("1.2.3.4", 80, false);
    EXPECT_EQ(sort.BanRecords().size(), 1u);
  }
  // Checked after the inner block, because the save attempted on destruction must not create the
  // missing parents either.
  EXPECT_NE(access((root_ + "/no").c_str(), F_OK), 0);

  env.folder = "";  // no application path: memory only, nothing at the root
  {
    SimpleIPPortSort sort(env);
    sort.RecordResult("1.2.3.4", 80, false);
    EXPECT_EQ(sort.FilePath(), "");
  }
  EXPECT_NE(access("/ipportrecords2.xml", F_OK), 0);
}

// With type -1 and an empty key there is no network to file a result under, so RecordResult keeps
// nothing in memory and the saved file gets no record.
TEST_F(SimpleIPPortSortTest, NoNetworkRecordsAndLoadsNothing) {
  type_ = -1;
  key_ = "";
  Make();
  sort_->RecordResult("1.2.3.4", 80, false);
  EXPECT_TRUE(Records().empty());
  sort_.reset();
  EXPECT_EQ(ReadFile().find("<record"), std::string::npos);
}

TEST_F(SimpleIPPortSortTest, ReloadFollowsTheNetwork) {
  Make();
  sort_->RecordResult("1.1.1.1", 80, false);
  key_ = "46001";
  type_ = 2;
  // The key has already changed when this runs: it writes the file with the wifi-a result in it,
  // then loads what is known for 46001, which is nothing.
  sort_->InitHistory2BannedList(true);
  EXPECT_TRUE(Records().empty());
  sort_->RecordResult("2.2.2.2", 80, true);
  key_ = "wifi-a";
  type_ = 1;
  sort_->InitHistory2BannedList(true);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records().at(0).ip, "1.1.1.1");
  // The bit was 0b1 when it was recorded. It comes back as 0b10000000 because the reload folds the
  // stored history.
  EXPECT_EQ(Records().at(0).records, 0b10000000);
}

TEST_F(SimpleIPPortSortTest, RemoveRecordsForgetsAllPortsInMemoryOnly) {
  Make();
  for (uint16_t port : {80, 443, 8080}) {
    for (int i = 0; i < 3; ++i) {
      tick_ += 11000;
      sort_->RecordResult("1.2.3.4", port, false);
    }
  }
  sort_->RecordResult("5.6.7.8", 80, false);
  // Confirms that the ban is in force first, so that the later Kept can only be due to
  // RemoveRecords.
  EXPECT_FALSE(Kept("1.2.3.4", 443));
  sort_->RemoveRecords("1.2.3.4");
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records().at(0).ip, "5.6.7.8");
  EXPECT_TRUE(Kept("1.2.3.4", 443));
  sort_.reset();
  // The file still lists the pair, so a later reload of this network can bring its history back.
  EXPECT_NE(ReadFile().find("ip=\"1.2.3.4\" port=\"8080\""), std::string::npos);
}

TEST_F(SimpleIPPortSortTest, FilterAndSortOrdersHistoryAndKeepsCount) {
  Make();
  // Records: good (one success), one failure, two failures (older and newer).
  sort_->RecordResult("10.0.0.1", 80, true);
  sort_->RecordResult("10.0.0.2", 80, false);
  tick_ += 1000;
  sort_->RecordResult("10.0.0.3", 80, false);
  tick_ += 11000;
  sort_->RecordResult("10.0.0.3", 80, false);
  sort_->RecordResult("10.0.0.4", 80, false);
  tick_ += 11000;
  sort_->RecordResult("10.0.0.4", 80, false);
  const std::vector<std::string> history_order = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};

  std::vector<IPPortItem> all;
  // Listed in the reverse of the expected order, so leaving the input untouched would fail the
  // test.
  for (const char* ip : {"10.0.0.4", "10.0.0.3", "10.0.0.2", "10.0.0.1", "192.168.0.1",
                         "192.168.0.2", "192.168.0.3"}) {
    all.push_back(Item(ip, 80));
  }
  // Repeated so that an order which varies between calls would show. Addresses without history may
  // land anywhere; only the relative order of the 10.x ones is fixed.
  for (int round = 0; round < 50; ++round) {
    std::vector<IPPortItem> items = all;
    sort_->FilterAndSort(items, 100);
    ASSERT_EQ(items.size(), all.size());
    std::vector<std::string> seen_history;
    std::set<std::string> seen;
    for (const IPPortItem& item : items) {
      seen.insert(item.str_ip);
      if (item.str_ip.rfind("10.", 0) == 0) seen_history.push_back(item.str_ip);
    }
    EXPECT_EQ(seen.size(), all.size());
    EXPECT_EQ(seen_history, history_order);
  }

  std::vector<IPPortItem> items = all;
  sort_->FilterAndSort(items, 0);
  EXPECT_TRUE(items.empty());
  items = all;
  sort_->FilterAndSort(items, 3);
  EXPECT_EQ(items.size(), 3u);
  items = all;
  // A negative count must act like 0 and not turn into a huge unsigned size that keeps everything.
  sort_->FilterAndSort(items, -1);
  EXPECT_TRUE(items.empty());
}

TEST_F(SimpleIPPortSortTest, DefaultFolderIsTheAppFilePathsHostFolder) {
  EXPECT_EQ(SimpleIPPortSort::DefaultFolder(), "");  // no application callback yet
  {
    qtest::FakeAppCallback app(root_);
    app.Install();
    ASSERT_TRUE(app.SetAccount("alice"));  // the file folder is Documents/alice
    ASSERT_FALSE(core::app::GetAppFilePath().empty());
    EXPECT_EQ(SimpleIPPortSort::DefaultFolder(), core::app::GetAppFilePath() + "/host");
    // Declared after app and so destroyed before it, which means its save runs while the
    // application path is still available.
    SimpleIPPortSort sort;
    EXPECT_EQ(sort.FilePath(), core::app::GetAppFilePath() + "/host/ipportrecords2.xml");
  }
  EXPECT_EQ(SimpleIPPortSort::DefaultFolder(), "");
}

}  // namespace
}  // namespace core::stn
