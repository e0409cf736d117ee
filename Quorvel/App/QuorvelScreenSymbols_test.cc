// Every symbol and image asset the screens name is drawn by the toolkit's
// catalogue, not by its placeholder (a dashed box with a question mark that
// a person cannot read). The names are read from the screens' sources: every
// string literal of a statement that makes an image, and every literal shaped
// like a symbol or asset name anywhere else.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/graphics/image.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

namespace fs = std::filesystem;

// The folders of the screens and the shell that draws around them.
constexpr const char* kScreenFolders[] = {"App",      "AppShell",         "Conversation",
                                          "Contacts", "ConversationList", "Discovery",
                                          "Groups",   "MessageViews",     "Profile"};

// The source without its line comments, whose quotes are prose.
std::string WithoutComments(std::istream& in) {
  std::string out, line;
  while (std::getline(in, line)) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && quoted) {
        ++i;
      } else if (line[i] == '"') {
        quoted = !quoted;
      } else if (!quoted && line.compare(i, 2, "//") == 0) {
        line.resize(i);
        break;
      }
    }
    out += line + '\n';
  }
  return out;
}

// Names in |source| that the screens hand to the image catalogue.
std::set<std::string> SymbolNamesIn(const std::string& source) {
  static const std::regex literal("\"([^\"\\\\]*)\"");
  static const std::regex makesImage("\\b\\w*([Ss]ymbol|[Ii]con|[Ii]mageNamed)\\s*\\(");
  static const std::regex word("[a-z][a-z0-9]*(\\.[a-z0-9]+)*");
  static const std::regex shaped("[a-z][a-z0-9]*(\\.[a-z0-9]+)+|(icon|default_avatar)_[a-z0-9_]+");
  std::set<std::string> names;
  std::string statement;
  auto take = [&] {
    const bool image = std::regex_search(statement, makesImage);
    // Identifiers are dotted too ("conversation.list"), and name no image.
    const bool identifier = statement.find("Identifier") != std::string::npos;
    for (std::sregex_iterator it(statement.begin(), statement.end(), literal), end; it != end;
         ++it) {
      const std::string text = (*it)[1];
      if (image && std::regex_match(text, word)) names.insert(text);
      if (!identifier && std::regex_match(text, shaped)) names.insert(text);
    }
    statement.clear();
  };
  bool quoted = false;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\' && quoted && i + 1 < source.size()) {
      statement += c;
      statement += source[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ';' || c == '{' || c == '}')) {
      take();
      continue;
    }
    statement += c;
  }
  take();
  return names;
}

TEST(ScreenSymbolsTest, TheScannerFindsTheNamesOfImageStatementsAndNoIdentifiers) {
  const std::string source = R"(
    button->setImage(UIImage::systemImageNamed(top ? "pin.slash" : "pin"));  // "not.this"
    auto symbol = [](const char* name) { return UIImage::systemImageNamed(name); };
    cell->configure(symbol("bell"), "全局免打扰", "控制所有会话的提醒", true);
    const char* shown = recording ? "stop.fill" : "paperplane.fill";
    static constexpr char kTableIdentifier[] = "conversation.list";
    label->setText("row");
    const std::string asset = "icon_search_broken";
  )";
  std::istringstream in(source);
  EXPECT_EQ(SymbolNamesIn(WithoutComments(in)),
            (std::set<std::string>{"pin.slash", "pin", "bell", "stop.fill", "paperplane.fill",
                                   "icon_search_broken"}));
}

TEST(ScreenSymbolsTest, EveryNameTheScreensUseHasADrawingOfItsOwn) {
  quorvel::testing::UIKitDriver driver;
  const fs::path root = fs::path(QUORVEL_SCREENS_SOURCE_DIR);
  std::map<std::string, std::string> usedIn;  // name -> the first file naming it
  for (const char* folder : kScreenFolders) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << root / folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string file = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (ext != ".cc" && ext != ".h") continue;
      // Tests and their fixtures name made-up images on purpose.
      if (file.find("_test") != std::string::npos || file.find("Test") != std::string::npos) {
        continue;
      }
      std::ifstream in(entry.path());
      for (const std::string& name : SymbolNamesIn(WithoutComments(in))) {
        usedIn.emplace(name, fs::relative(entry.path(), root).string());
      }
    }
  }
  // The screens name dozens of images; a handful would mean the scan broke.
  EXPECT_GT(usedIn.size(), 50u);
  for (const auto& [name, file] : usedIn) {
    const auto image = platform::uikit::UIImage::systemImageNamed(name);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_FALSE(image->isPlaceholder())
        << "\"" << name << "\" (" << file << ") draws the catalogue's placeholder";
  }
}

}  // namespace
