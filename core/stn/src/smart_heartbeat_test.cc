/*
 * Plays heartbeat rounds against a SmartHeartbeat whose network, activity flag, clock and week day
 * come from the fixture, and checks the intervals, the learnt state and the settings file. The
 * environment's functions read the fixture's fields at call time, so a test switches network, day
 * or foreground state by assigning to a field between calls. A test makes an instance with Make,
 * or builds its own, then reports an established link, which selects the network, and then runs
 * Beat. State meant to survive from one instance to the next goes through the file in the
 * temporary folder.
 */
#include "core/stn/src/smart_heartbeat.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/special_ini.h"
#include "gtest/gtest.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

constexpr int64_t kMonday = 1700438400;  // 2023-11-20 00:00:00 UTC, a Monday

class SmartHeartbeatTest : public ::testing::Test {
 protected:
  // Stops the test when there is no temporary folder; an empty name would make the path
  // "/Heartbeat.ini", at the root of the file system.
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/Heartbeat.ini";
  }
  // Destroys the component while the fixture fields its environment reads still exist.
  void TearDown() override { heartbeat_.reset(); }

  // The functions capture the fixture itself rather than copies of its values, so a later change
  // to key_, type_, active_ or now_ is seen by an instance that already exists.
  SmartHeartbeat::Environment Env() {
    SmartHeartbeat::Environment env;
    env.network_key = [this](std::string& key) {
      key = key_;
      return type_;
    };
    env.is_active = [this] { return active_; };
    env.now_seconds = [this] { return now_; };
    // Day 0 of the epoch was a Thursday, hence the 4. For kMonday, 1700438400 / 86400 = 19681, and
    // (19681 + 4) % 7 = 1, a Monday. Counting in UTC keeps the result independent of the machine's
    // time zone.
    env.week_day = [this](int64_t seconds) { return static_cast<int>((seconds / 86400 + 4) % 7); };
    return env;
  }
  // The new instance is built before the assignment destroys the previous one, so a reference from
  // an earlier call dangles afterwards. A file the instance is to load must be written before this
  // call.
  SmartHeartbeat& Make(uint32_t activation = 0) {
    heartbeat_ = std::make_unique<SmartHeartbeat>(dir_, activation, Env());
    return *heartbeat_;
  }

  // One heartbeat round; returns the interval it was sent with.
  uint32_t Beat(bool success) {
    bool use = false;
    // The interval is asked for before the start is reported, the order in which a heartbeat is
    // scheduled and then sent.
    uint32_t interval = heartbeat_->GetNextHeartbeatInterval(use);
    heartbeat_->OnHeartbeatStart();
    // Moves the clock by the interval in whole seconds, 270 for 270000, before the result is
    // reported, so anything saved by the result carries the later time.
    now_ += interval / 1000;
    // A failed round is reported as a time-out as well.
    heartbeat_->OnHeartResult(success, !success);
    return interval;
  }

  // A run of equal heartbeats. The interval is checked for each of them but the learnt state only
  // after the last, so a run has to be split where that state is expected to change.
  struct Step {
    int repeat;
    bool success;
    uint32_t interval;   // interval each of these heartbeats was sent with
    uint32_t cur_heart;  // learnt interval after them
    bool stable;
  };
  void Run(const std::vector<Step>& steps) {
    // Counts across the steps, so a failure message gives the heartbeat's position in the whole
    // case.
    int round = 0;
    for (const Step& s : steps) {
      for (int i = 0; i < s.repeat; ++i, ++round) {
        EXPECT_EQ(Beat(s.success), s.interval) << "heartbeat " << round;
      }
      SmartHeartbeat::NetHeartInfo info = heartbeat_->CurrentNetHeartInfo();
      EXPECT_EQ(info.cur_heart_, s.cur_heart) << "after heartbeat " << round;
      EXPECT_EQ(info.is_stable_, s.stable) << "after heartbeat " << round;
    }
  }

  std::string ReadFile() { return qtest::ReadFileText(path_); }
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void WriteFile(const std::string& text) { ASSERT_TRUE(qtest::WriteFileText(path_, text)); }

  // Declared ahead of dir_, whose initializer asks it for the path; members are initialized in
  // declaration order.
  qtest::TempDir temp_{"smart_heartbeat_test"};
  std::string dir_ = temp_.path();
  std::string path_;
  std::string key_ = "home-wifi";
  int type_ = 1;
  // Inactive by default, because an active application stays at the minimum and would learn
  // nothing.
  bool active_ = false;
  int64_t now_ = kMonday;
  std::unique_ptr<SmartHeartbeat> heartbeat_;
};

// On a new connection the first raise comes with the fifth success, later ones after three more,
// each 60000 higher until the maximum cuts the last to 590000. Three failures at 390000 lead to
// 310000, which is 80000 lower; the same drop from 330000 would give 250000, so the minimum is
// expected there.
TEST_F(SmartHeartbeatTest, LearningRaisesFallsBackAndSettles) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"raise to the maximum, settle at 570000",
       {
           {3, true, 270000, 270000, false},  // minimum until three successes
           {1, true, 270000, 270000, false},
           {1, true, 270000, 330000, false},  // third success in a row at the learnt value
           {3, true, 330000, 390000, false},
           {3, true, 390000, 450000, false},
           {3, true, 450000, 510000, false},
           {3, true, 510000, 570000, false},
           {3, true, 570000, 590000, false},
           {1, true, 590000, 570000, true},
           {5, true, 570000, 570000, true},
       }},
      {"three failures at 390000 settle at 310000",
       {
           {5, true, 270000, 330000, false},
           {3, true, 330000, 390000, false},
           {2, false, 390000, 390000, false},
           {1, false, 390000, 310000, true},
           {3, true, 310000, 310000, true},
       }},
      {"three failures at 330000 settle at the minimum",
       {
           {5, true, 270000, 330000, false},
           {3, false, 330000, 270000, true},
       }},
      {"a single failure does not reset the successes towards a raise",
       {
           {5, true, 270000, 330000, false},
           {2, true, 330000, 330000, false},
           {1, false, 330000, 330000, false},
           {1, true, 330000, 390000, false},  // successes in a row are not reset by a failure
       }},
      {"failures at the minimum count for nothing",
       {
           {3, true, 270000, 270000, false},
           {5, false, 270000, 270000, false},
           {2, true, 270000, 330000, false},
       }},
      {"three failures while stable restart learning",
       {
           {5, true, 270000, 330000, false},
           {3, true, 330000, 390000, false},
           {3, false, 390000, 310000, true},
           {3, false, 310000, 270000, false},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the file each case starts unlearnt; otherwise the new instance would load what the
    // previous case saved for the same network key.
    unlink(path_.c_str());
    Make().OnLongLinkEstablished();
    Run(c.steps);
  }
}

// Five successes reach 330000 and three more 390000, then three failures settle at 310000. The
// second instance can know that value only from the file.
TEST_F(SmartHeartbeatTest, SettingsFileHoldsTheLearntValueAcrossInstances) {
  {
    SmartHeartbeat& hb = Make();
    hb.OnLongLinkEstablished();
    for (int i = 0; i < 8; ++i) Beat(true);   // 390000
    for (int i = 0; i < 3; ++i) Beat(false);  // settles at 310000
  }
  const std::string section = SpecialINI::SectionName("home-wifi");
  // The whole file is compared, so the order of the keys, here alphabetical, is part of the check.
  // modifyTime equals now_ because the last failure both moved the clock and caused the save.
  const std::string expected = "[" + section +
                               "]\n"
                               "curHeart=310000\n"
                               "failHeartCount=0\n"
                               "modifyTime=" +
                               std::to_string(now_) +
                               "\n"
                               "name=home-wifi\n"
                               "netType=1\n"
                               "stable=true\n";
  heartbeat_.reset();  // destruction does not write
  EXPECT_EQ(ReadFile(), expected);

  SmartHeartbeat& again = Make();
  again.OnLongLinkEstablished();
  SmartHeartbeat::NetHeartInfo info = again.CurrentNetHeartInfo();
  EXPECT_EQ(info.cur_heart_, 310000u);
  EXPECT_TRUE(info.is_stable_);
  // The minimum for the first three successes of a connection, then the learnt value.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Beat(true), 270000u);
  EXPECT_EQ(Beat(true), 310000u);
}

// A value above the range ends at 570000 rather than at the 590000 maximum, one below it at
// 270000, and text that is no number also gives 270000. Hexadecimal is accepted: 0x50910 is 327680
// + 2320 = 330000. The stable flag survives each correction.
TEST_F(SmartHeartbeatTest, ValuesReadFromTheFileAreCorrected) {
  struct Case {
    const char* cur_heart;
    int64_t modify_time;
    uint32_t want_heart;
    int64_t want_time;
  };
  const Case cases[] = {
      {"600000", kMonday - 10, 570000, kMonday - 10},
      {"100000", kMonday - 10, 270000, kMonday - 10},
      {"0x50910", kMonday - 10, 330000, kMonday - 10},  // 330000 in hex
      {"garbage", kMonday + 999, 270000, kMonday},      // future time is brought back to now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cur_heart);
    WriteFile("[" + SpecialINI::SectionName(key_) + "]\ncurHeart=" + c.cur_heart +
              "\nmodifyTime=" + std::to_string(c.modify_time) + "\nnetType=1\nstable=true\n");
    SmartHeartbeat& hb = Make();
    hb.OnLongLinkEstablished();
    SmartHeartbeat::NetHeartInfo info = hb.CurrentNetHeartInfo();
    EXPECT_EQ(info.cur_heart_, c.want_heart);
    // No heartbeat runs here, so now_ is still kMonday, the time a future modifyTime is brought
    // back to.
    EXPECT_EQ(info.last_modify_time_, c.want_time);
    EXPECT_TRUE(info.is_stable_);
  }
}

TEST_F(SmartHeartbeatTest, CorruptFileReadsAsEmpty) {
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape.
  const char noise[] =
      "\x7f"
      "ELF\x00\x01[zz\n\xff\xfe=\x01\n[]\n";
  // The explicit length keeps the zero byte in the middle, where a conversion from a plain char
  // pointer would stop; the - 1 drops only the literal's terminator.
  WriteFile(std::string(noise, sizeof(noise) - 1));
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  SmartHeartbeat::NetHeartInfo info = hb.CurrentNetHeartInfo();
  EXPECT_EQ(info.cur_heart_, 270000u);
  EXPECT_FALSE(info.is_stable_);
  // The new network's section is the only one written back.
  EXPECT_EQ(ReadFile().rfind("[" + SpecialINI::SectionName(key_) + "]\n", 0), 0u);
}

// A settled network tries a longer interval when it is Tuesday, at least a day has passed since
// the save and three successes have come in. The probe goes from 310000 to 330000, a step of 20000
// instead of the 60000 used while learning, and clears the stable flag.
TEST_F(SmartHeartbeatTest, StableNetworkProbesOnlyOnATuesdayADayAfterTheLastSave) {
  struct Case {
    const char* name;
    int64_t days_later;  // from a Monday save
    int successes;
    uint32_t cur_heart;
    bool stable;
  };
  const Case cases[] = {
      {"next day, a Tuesday", 1, 3, 330000, false},
      {"Tuesday, only two successes", 1, 2, 310000, true},
      {"a Wednesday", 2, 3, 310000, true},
      {"a Tuesday eight days later", 8, 3, 330000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("[" + SpecialINI::SectionName(key_) + "]\ncurHeart=310000\nmodifyTime=" +
              std::to_string(kMonday) + "\nnetType=1\nstable=true\n");
    // Set from kMonday each time because the previous case's heartbeats moved the clock. Three
    // rounds at the minimum add only 810 seconds, so the day does not change within a case.
    now_ = kMonday + c.days_later * 86400;
    SmartHeartbeat& hb = Make();
    hb.OnLongLinkEstablished();
    for (int i = 0; i < c.successes; ++i) Beat(true);
    SmartHeartbeat::NetHeartInfo info = hb.CurrentNetHeartInfo();
    EXPECT_EQ(info.cur_heart_, c.cur_heart);
    EXPECT_EQ(info.is_stable_, c.stable);
  }
  // Tuesday, but the learnt value is already at 570000: no probe.
  WriteFile("[" + SpecialINI::SectionName(key_) + "]\ncurHeart=570000\nmodifyTime=" +
            std::to_string(kMonday) + "\nnetType=1\nstable=true\n");
  // The same day as in the first case, and five successes are more than the three needed there, so
  // only the learnt value can hold the probe back.
  now_ = kMonday + 86400;
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 5; ++i) Beat(true);
  EXPECT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 570000u);
}

TEST_F(SmartHeartbeatTest, ForegroundKeepsTheMinimum) {
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 8; ++i) Beat(true);
  ASSERT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 390000u);

  active_ = true;
  LogCapture capture(kLevelInfo);
  // Starts as true so that the check below proves the call wrote false.
  bool use = true;
  EXPECT_EQ(hb.GetNextHeartbeatInterval(use), 270000u);
  EXPECT_FALSE(use);
  // A failure reported while the application is active must not reach the learning: the failure
  // count stays 0 and the learnt 390000 is kept.
  hb.OnHeartResult(false, false);
  EXPECT_TRUE(capture.Contains("dynamic heart stop by some reason"));
  EXPECT_EQ(hb.CurrentNetHeartInfo().fail_heart_count_, 0u);
  EXPECT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 390000u);

  // Back in the background the learnt value applies at once, without three new successes at the
  // minimum.
  active_ = false;
  EXPECT_EQ(hb.GetNextHeartbeatInterval(use), 390000u);
  EXPECT_TRUE(use);
}

TEST_F(SmartHeartbeatTest, DisconnectWithOutstandingHeartbeatCountsAFailure) {
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 8; ++i) Beat(true);  // 390000
  bool use;
  // Failures at the minimum are not counted, so the outstanding heartbeat has to be one sent at a
  // raised interval.
  ASSERT_EQ(hb.GetNextHeartbeatInterval(use), 390000u);
  hb.OnHeartbeatStart();
  // The heartbeat started above has had no result yet, and the lost link stands in for its
  // failure.
  hb.OnLongLinkDisconnect();
  EXPECT_EQ(hb.CurrentNetHeartInfo().fail_heart_count_, 1u);

  // Without an outstanding heartbeat a disconnect counts nothing.
  hb.OnLongLinkDisconnect();
  EXPECT_EQ(hb.CurrentNetHeartInfo().fail_heart_count_, 1u);
}

TEST_F(SmartHeartbeatTest, StableDisconnectStartsTheNextConnectionAtTheMinimum) {
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 5; ++i) Beat(true);
  for (int i = 0; i < 3; ++i) Beat(false);  // stable at 270000
  // Three successes are what a connection needs before it uses the learnt value; the disconnect
  // must take that progress back.
  for (int i = 0; i < 3; ++i) Beat(true);
  hb.OnLongLinkDisconnect();
  hb.OnLongLinkEstablished();
  bool use;
  EXPECT_EQ(hb.GetNextHeartbeatInterval(use), 270000u);
  // The learnt value is 270000 too, so it is this flag that shows the new connection has not moved
  // on to it.
  EXPECT_FALSE(use);
}

TEST_F(SmartHeartbeatTest, NoNetworkLearnsNothingAndANewNetworkStartsAfresh) {
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 8; ++i) Beat(true);
  ASSERT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 390000u);

  // An empty key with type -1 stands for no network. The eight successes below would reach 390000
  // on a real one.
  key_ = "";
  type_ = -1;
  hb.OnLongLinkEstablished();
  EXPECT_EQ(hb.CurrentNetHeartInfo().net_detail_, "");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Beat(true), 270000u);
  EXPECT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 270000u);

  key_ = "46001";
  type_ = 2;
  hb.OnLongLinkEstablished();
  EXPECT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 270000u);
  // Returning to the first network must bring back its own 390000, untouched by the rounds without
  // a network and by the second network.
  key_ = "home-wifi";
  type_ = 1;
  hb.OnLongLinkEstablished();
  EXPECT_EQ(hb.CurrentNetHeartInfo().cur_heart_, 390000u);
}

// The file starts one section over the limit of 20. The two dirty sections go, then the oldest
// valid one, which leaves 21 - 2 - 1 = 18; the new network's own section makes 19.
TEST_F(SmartHeartbeatTest, TwentyOneSectionsLoseTheOldestValidOneFirst) {
  std::string text;
  // Orders the sections by section name, so they are not written to the file in the order of their
  // index.
  std::map<std::string, std::string> sorted;
  for (int i = 0; i < 21; ++i) {
    std::string name = SpecialINI::SectionName("net" + std::to_string(i));
    // net7 is the oldest; net3 lacks a time and net5 lies in the future: both are dirty.
    int64_t time = i == 7 ? kMonday - 90000 : kMonday - 1000 + i;
    std::string body = "curHeart=330000\n";
    // Ahead of now_, which is still kMonday, while the other times lie in the past.
    if (i == 5) time = kMonday + 5000;
    if (i != 3) body += "modifyTime=" + std::to_string(time) + "\n";
    sorted[name] = body;
  }
  for (const auto& [name, body] : sorted) text += "[" + name + "]\n" + body;
  WriteFile(text);

  // A key the file does not hold, so establishing the link adds a section.
  key_ = "new-net";
  SmartHeartbeat& hb = Make();
  hb.OnLongLinkEstablished();
  heartbeat_.reset();

  INI ini(path_);
  EXPECT_EQ(ini.AllSections().size(), 19u);
  EXPECT_FALSE(ini.Select(SpecialINI::SectionName("net7")));
  EXPECT_FALSE(ini.Select(SpecialINI::SectionName("net3")));
  EXPECT_FALSE(ini.Select(SpecialINI::SectionName("net5")));
  EXPECT_TRUE(ini.Select(SpecialINI::SectionName("net8")));
  EXPECT_TRUE(ini.Select(SpecialINI::SectionName("new-net")));
}

using SmartHeartbeatThreads = SmartHeartbeatTest;

// Twelve successes would raise the interval several times if the application counted as inactive.
TEST_F(SmartHeartbeatThreads, TheProcessActiveLogicKeepsTheMinimum) {
  std::shared_ptr<ActiveLogic> logic = ActiveLogic::Singleton::Instance();
  SmartHeartbeat::Environment env = Env();
  env.is_active = nullptr;  // ask the process's ActiveLogic, which is always active
  heartbeat_ = std::make_unique<SmartHeartbeat>(dir_, 0, env);
  heartbeat_->OnLongLinkEstablished();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Beat(true), 270000u);
  // The component goes first, then this test's own reference, so that neither is left when the
  // singleton is released.
  heartbeat_.reset();
  logic.reset();
  ActiveLogic::Singleton::Release();
}

// With an activation of 3 the component never takes up the network: its key stays empty, ten
// successes raise nothing and no settings file appears.
TEST_F(SmartHeartbeatTest, ActivationAboveTwoTurnsEverythingOff) {
  SmartHeartbeat& hb = Make(3);
  hb.OnLongLinkEstablished();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Beat(true), 270000u);
  hb.OnLongLinkDisconnect();
  EXPECT_EQ(hb.CurrentNetHeartInfo().net_detail_, "");
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace core::stn
