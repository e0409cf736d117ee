#include "core/comm/special_ini.h"

#include "gtest/gtest.h"

namespace {

TEST(SpecialIni, SectionsAreNamedByTheMd5OfTheText) {
  EXPECT_EQ(SpecialINI::SectionName(""), "d41d8cd98f00b204e9800998ecf8427e");

  SpecialINI ini("", false);
  // A network name may hold bytes no section name may.
  const std::string text = "Caf\xc3\xa9 [guest]=1";
  EXPECT_FALSE(ini.Select(text));
  EXPECT_TRUE(ini.Create(text));
  EXPECT_EQ(ini.CurrentSection(), SpecialINI::SectionName(text));
  EXPECT_EQ(ini.Get("name", ""), text);

  // Creating it again selects it and leaves "name" alone.
  ini.Set("name", std::string("changed"));
  ini.Create("other");
  EXPECT_FALSE(ini.Create(text));
  EXPECT_EQ(ini.CurrentSection(), SpecialINI::SectionName(text));
  EXPECT_EQ(ini.Get("name", ""), "changed");
  EXPECT_TRUE(ini.Select("other"));
}

}  // namespace
