// The desktop's pickers, driven through their file dialog as a person would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <filesystem>

#include "platform/pickers/pickers.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/private_config_home.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace platform::pickers {
namespace {

// Initialised with the program's other globals, ahead of the fixtures, so it is in place before a
// dialog is created.
const bool kPrivateConfig = qtest::UsePrivateConfigHome();

// Gives each test a temporary folder, an app home inside it and a root controller on show to
// present from. The tests then act on the real dialog and pump the driver so that queued answers
// arrive.
class QtPickersTest : public ::testing::Test {
 protected:
  QtPickersTest() : home_("QUORVEL_HOME", dir_.path() + "/home") {
    driver_.show(root_);
    driver_.pump();
  }

  // The open file dialog, or null.
  static QFileDialog* Dialog() {
    // The picker's dialog has no parent widget, so it is found among the top-level windows. The
    // visibility check passes over one that was closed but not yet deleted.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
        return dialog;
    }
    return nullptr;
  }

  // Declared before home_, whose initialiser uses its path, and therefore destroyed after it.
  qtest::TempDir dir_{"pickers"};
  qtest::ScopedEnv home_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<uikit::UIViewController> root_ = std::make_shared<uikit::UIViewController>();
};

TEST_F(QtPickersTest, APickedDocumentArrivesAsACopyInTheAppsTemporaryFolder) {
  const std::string original = dir_.path() + "/report.pdf";
  ASSERT_TRUE(qtest::WriteFileText(original, "%PDF"));
  std::optional<std::vector<std::string>> picked;
  // The empty braces take the defaults: files of whatever type, a single selection, and a copy
  // instead of the original path.
  Pickers::shared().presentDocumentPicker(*root_, {}, [&](auto paths) { picked = paths; });
  QFileDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  // The item type adds no filter of its own; the picker appends this one for documents regardless
  // of the types.
  EXPECT_TRUE(dialog->nameFilters().contains("所有文件 (*)"));
  dialog->selectFile(QString::fromStdString(original));
  // The cast is needed because QFileDialog makes accept() protected while QDialog has it public.
  // Accepting emits filesSelected and then finished, and the picker answers only to the first.
  static_cast<QDialog*>(dialog)->accept();  // as its Open button does
  // The copy is made on a global queue and its result comes back through the main queue, so a
  // single pump might be too early.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.pump();
    return picked.has_value();
  }));
  ASSERT_EQ(picked->size(), 1u);
  const std::string copy = (*picked)[0];
  EXPECT_NE(copy, original);
  // Searching backwards from position 0 makes this a starts-with test. The folder after Inbox has
  // a new UUID for a name, so the full path cannot be known beforehand.
  EXPECT_EQ(copy.rfind(dir_.path() + "/home/tmp/Inbox/", 0), 0u) << copy;
  EXPECT_EQ(std::filesystem::path(copy).filename(), "report.pdf");
  EXPECT_EQ(qtest::ReadFileText(copy), "%PDF");
  // The person's file must be copied, not moved.
  EXPECT_TRUE(std::filesystem::exists(original));
}

TEST_F(QtPickersTest, ThePhotoPickerFiltersByKindAndCancelsWithNothing) {
  int answers = 0;
  // Starts with one item, so an empty list at the end proves that the completion replaced it.
  std::vector<PickedItem> items{PickedItem("sentinel")};
  Pickers::shared().presentPhotoPicker(*root_, {PhotoFilter::videos, 1}, [&](auto picked) {
    items = picked;
    ++answers;
  });
  QFileDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->nameFilters().size(), 1);
  EXPECT_TRUE(dialog->nameFilters()[0].contains("*.mov"));
  EXPECT_FALSE(dialog->nameFilters()[0].contains("*.jpg"));
  // A selection limit of 1 opens the dialog for a single file; other limits, 0 included, allow
  // several.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->reject();
  // One pump is enough here: rejecting queues the empty answer on the main queue directly, with no
  // copying in between.
  driver_.pump();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(items.empty());
}

// The words a person reads on |dialog|: its labels and buttons, without
// their shortcut marks.
QStringList Words(QWidget* dialog) {
  QStringList words;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // Asks whether the label shows within the dialog, which leaves out the ones the dialog keeps
    // hidden.
    if (label->isVisibleTo(dialog) && !label->text().isEmpty()) {
      // remove() edits in place, hence the copy. A text of "打开(&O)" is listed as "打开(O)".
      words << QString(label->text()).remove('&');
    }
  }
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(dialog) && !button->text().isEmpty()) {
      words << QString(button->text()).remove('&');
    }
  }
  return words;
}

TEST_F(QtPickersTest, TheFileDialogSpeaksTheAppsLanguageInAWindowThatFitsTheScreen) {
  int answers = 0;
  Pickers::shared().presentPhotoPicker(*root_, {PhotoFilter::images, 1}, [&](auto) { ++answers; });
  QFileDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  const QStringList words = Words(dialog);
  // Checked besides the Chinese words below, so that a leftover English label fails even if its
  // translation also appears somewhere.
  for (const char* english : {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}) {
    EXPECT_FALSE(words.contains(QString::fromLatin1(english))) << english;
  }
  for (const char* chinese : {"查找范围：", "文件名称(N)：", "文件类型：", "打开(O)", "取消"}) {
    EXPECT_TRUE(words.contains(QString::fromUtf8(chinese)))
        << chinese << " among " << words.join(" | ").toStdString();
  }
  // Not a child over the phone-sized window: a window of its own, inside
  // the screen.
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  // The part of the screen that panels and docks leave free, so fitting in here is stricter than
  // fitting the whole screen.
  const QRect room = dialog->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(dialog->frameGeometry().topLeft()));
  EXPECT_LE(dialog->width(), room.width());
  EXPECT_LE(dialog->height(), room.height());
  EXPECT_GT(dialog->width(), 390);
  dialog->reject();
  driver_.pump();
  // Closing the dialog answers once, so the dialog's end is not reported twice.
  EXPECT_EQ(answers, 1);
}

TEST_F(QtPickersTest, PickersOpenInThePersonsFoldersNotTheProgramsWorkingFolder) {
  const std::string person = dir_.path() + "/person";
  // Only the pictures folder is made. With no videos folder, the second case must fall back to the
  // home folder.
  std::filesystem::create_directories(person + "/Pictures");
  // The start folder is worked out anew when a picker is presented, so setting HOME here is early
  // enough.
  qtest::ScopedEnv home("HOME", person);
  struct Case {
    const char* what;
    std::function<void()> open;
    std::string folder;
  } cases[] = {
      {"pictures",
       [&] {
         Pickers::shared().presentPhotoPicker(*root_, {PhotoFilter::images, 1}, [](auto) {});
       },
       person + "/Pictures"},
      {"videos, without a folder of them",
       [&] {
         Pickers::shared().presentPhotoPicker(*root_, {PhotoFilter::videos, 1}, [](auto) {});
       },
       person},
      {"documents", [&] { Pickers::shared().presentDocumentPicker(*root_, {}, [](auto) {}); },
       person},
  };
  // Each dialog is rejected and pumped before the next opens, so that Dialog() cannot return the
  // one from the previous case.
  for (const Case& c : cases) {
    c.open();
    QFileDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), c.folder) << c.what;
    dialog->reject();
    driver_.pump();
  }
}

}  // namespace
}  // namespace platform::pickers
