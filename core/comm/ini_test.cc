/*
 * Checks the INI class from both sides: the exact text it writes and what it makes of damaged
 * text. The fixture tests go through real files in a temporary folder; the plain tests build an
 * INI with parsing off and touch no file. Dump serves as the measure of what was read, since it
 * shows the sections that have keys, in a fixed order.
 */
#include "core/comm/ini.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test writes to a path without its
  // folder.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.path() + "/Heartbeat.ini";
  }

  void WriteFile(const std::string& text) { ASSERT_TRUE(qtest::WriteFileText(path_, text)); }
  std::string ReadFile() { return qtest::ReadFileText(path_); }

  qtest::TempDir dir_{"ini_test"};
  std::string path_;
};

TEST_F(IniFileTest, SaveWritesSortedSectionsAndKeysAndReadsBack) {
  {
    // No file exists at this path yet, so the INI starts empty.
    INI ini(path_);
    ASSERT_TRUE(ini.Create("zeta"));
    ASSERT_TRUE(ini.Set("stable", true));
    // The spelled-out types pick the overload under test; a bare literal would leave the choice to
    // the compiler's type for it.
    ASSERT_TRUE(ini.Set("netType", int32_t{-1}));
    ASSERT_TRUE(ini.Set("curHeart", uint32_t{330000}));
    ASSERT_TRUE(ini.Set("modifyTime", int64_t{1700000000}));
    // Holds "=" and brackets on purpose: the reader splits at the first "=" and takes "[" as a
    // header only at the start of a line.
    ASSERT_TRUE(ini.Set("name", std::string("Cafe Wi-Fi = free [5G]")));
    ASSERT_TRUE(ini.Create("alpha"));
    ASSERT_TRUE(ini.Set("failHeartCount", uint32_t{2}));
    ASSERT_TRUE(ini.Create("empty"));  // no keys: not written
    ini.Save();
  }
  const std::string expected =
      "[alpha]\n"
      "failHeartCount=2\n"
      "[zeta]\n"
      "curHeart=330000\n"
      "modifyTime=1700000000\n"
      "name=Cafe Wi-Fi = free [5G]\n"
      "netType=-1\n"
      "stable=true\n";
  // "zeta" was filled before "alpha", so this also shows that the order comes from the names and
  // not from the calls.
  EXPECT_EQ(ReadFile(), expected);

  INI again(path_);
  EXPECT_EQ(again.Dump(), expected);
  ASSERT_TRUE(again.Select("zeta"));
  EXPECT_EQ(again.Get("curHeart", uint32_t{0}), 330000u);
  EXPECT_EQ(again.Get("netType", int32_t{0}), -1);
  EXPECT_EQ(again.Get("modifyTime", int64_t{0}), 1700000000);
  EXPECT_TRUE(again.Get("stable", false));
  EXPECT_EQ(again.Get("name", ""), "Cafe Wi-Fi = free [5G]");
  // The section had no keys, so it never reached the file and is unknown after reading.
  EXPECT_FALSE(again.Select("empty"));
}

TEST_F(IniFileTest, CorruptOrTruncatedFileKeepsOnlyWellFormedLines) {
  struct Case {
    const char* what;
    std::string text;
    std::string dump;
  };
  // The first text begins with a NUL byte, so its length is given; a plain C string would end
  // there. In the "[a$b]" case curHeart must vanish while the next good header starts collecting
  // again.
  const Case cases[] = {
      {"binary noise", std::string("\x00\xff\x13[\x01]\n=\n\xfe\xfe=1\n", 15), ""},
      {"keys before any section", "curHeart=1\nstable=true\n", ""},
      {"bad section header drops its keys", "[a$b]\ncurHeart=1\n[ok]\nx=1\n", "[ok]\nx=1\n"},
      {"unterminated header", "[ok\ncurHeart=1\n", ""},
      {"truncated last line", "[s]\ncurHeart=300000\nstable=tr", "[s]\ncurHeart=300000\n"},
      {"line without equals", "[s]\ngarbage\nk=v\n", "[s]\nk=v\n"},
      {"key with a foreign byte", "[s]\nk\xc3\xa9=v\nk=v\n", "[s]\nk=v\n"},
      {"empty key", "[s]\n=v\n", ""},
      {"empty file", "", ""},
  };
  // Compares through Dump, so a section that was read but got no keys looks the same as no
  // section.
  for (const Case& c : cases) {
    WriteFile(c.text);
    INI ini(path_);
    EXPECT_EQ(ini.Dump(), c.dump) << c.what;
  }
}

TEST_F(IniFileTest, MissingOrUnwritableFile) {
  INI missing(dir_.path() + "/nothing.ini");
  EXPECT_TRUE(missing.AllSections().empty());

  // The parent folder does not exist, so both the read and the save fail to open the file. The
  // values in memory must survive that.
  INI ini(dir_.path() + "/no/such/folder/x.ini");
  ini.Create("s");
  ini.Set("k", std::string("v"));
  ini.Save();  // silently lost
  EXPECT_EQ(ini.Get("k", ""), "v");
}

TEST(Ini, TypedGetParsesWithAutomaticBase) {
  struct Case {
    const char* value;
    int64_t i64;
    int32_t i32;
    uint32_t u32;
  };
  // Defaults: i64 -7, i32 -7, u32 7.
  const Case cases[] = {
      {"42", 42, 42, 42},
      {"-42", -42, -42, 7},
      {"0x1f", 31, 31, 31},
      {"010", 8, 8, 8},
      {"4294967295", 4294967295, -7, 4294967295u},
      {"4294967296", 4294967296, -7, 7},
      {"2147483648", 2147483648, -7, 2147483648u},
      {"-2147483648", -2147483648LL, INT32_MIN, 7},
      {"99999999999999999999", -7, -7, 7},
      {"abc", -7, -7, 7},
      {"12abc", 12, 12, 12},
  };
  // With parsing off the empty file name is never opened.
  INI ini("", false);
  ini.Create("s");
  // One stored text is read as three types. "4294967295" fits int64_t and uint32_t but not
  // int32_t, which answers -7; "-42" wraps when read unsigned and lands on the default 7.
  for (const Case& c : cases) {
    ASSERT_TRUE(ini.Set("v", std::string(c.value)));
    EXPECT_EQ(ini.Get("v", int64_t{-7}), c.i64) << c.value;
    EXPECT_EQ(ini.Get("v", int32_t{-7}), c.i32) << c.value;
    EXPECT_EQ(ini.Get("v", uint32_t{7}), c.u32) << c.value;
  }
  // An empty value can be set, yet reads as if the key were missing.
  ini.Set("v", std::string(""));
  EXPECT_EQ(ini.Get("v", int64_t{-7}), -7);
  EXPECT_EQ(ini.Get("missing", int64_t{-7}), -7);
}

TEST(Ini, TypedGetBool) {
  struct Case {
    const char* value;
    bool def;
    bool want;
  };
  // "yes", "truex" and "10" match no known word, so the default comes back; "yes" is tried with
  // both defaults to show that the answer follows it.
  const Case cases[] = {
      {"true", false, true},   {"TRUE", false, true},   {"1", false, true},
      {"false", true, false},  {"FaLsE", true, false},  {"0", true, false},
      {"true;x", false, true}, {"0.5", true, false},    {"yes", true, true},
      {"yes", false, false},   {"truex", false, false}, {"10", true, true},
  };
  INI ini("", false);
  ini.Create("s");
  for (const Case& c : cases) {
    ASSERT_TRUE(ini.Set("b", std::string(c.value)));
    EXPECT_EQ(ini.Get("b", c.def), c.want) << c.value << " def " << c.def;
  }
}

TEST(Ini, NamesAndLimits) {
  INI ini("", false);
  // Each bad name is tried as a section and as a key, since both pass through the same check.
  for (const char* bad : {"", "a=b", "a[b", "caf\xc3\xa9", "tab\t"}) {
    EXPECT_FALSE(ini.Create(bad)) << bad;
    EXPECT_FALSE(ini.Set(bad, "k", std::string("v"))) << bad;
    EXPECT_FALSE(ini.Set("s", bad, std::string("v"))) << bad;
  }
  // Set checks both names before it touches the map, so even the calls with the good section "s"
  // left nothing behind.
  EXPECT_TRUE(ini.AllSections().empty());

  EXPECT_TRUE(ini.Set("A-z_0.9 x", "k", std::string(4094, 'v')));   // 1 + 4094 < 4096
  EXPECT_FALSE(ini.Set("A-z_0.9 x", "k", std::string(4095, 'v')));  // 4096
  // Refused before the section is added, so "s" is still new for the Create below.
  EXPECT_FALSE(ini.Set("s", "k", std::string("two\nlines")));

  // Create on an existing section selects it and answers false.
  EXPECT_TRUE(ini.Create("s"));
  EXPECT_TRUE(ini.Create("t"));
  EXPECT_FALSE(ini.Create("s"));
  EXPECT_EQ(ini.CurrentSection(), "s");
  // Select of a missing section leaves the current one.
  EXPECT_FALSE(ini.Select("nope"));
  EXPECT_EQ(ini.CurrentSection(), "s");
}

TEST(Ini, GetOfMissingSectionLeavesAnEmptyUnwrittenSection) {
  INI ini("", false);
  EXPECT_EQ(ini.Get("ghost", "k", "def"), "def");
  // Select succeeds because the lookup above added the section; Dump leaves it out for want of
  // keys.
  EXPECT_TRUE(ini.Select("ghost"));
  EXPECT_EQ(ini.Dump(), "");
}

}  // namespace
