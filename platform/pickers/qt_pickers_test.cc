// The desktop's pickers, driven through their file dialog as a person would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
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

const bool kPrivateConfig = qtest::UsePrivateConfigHome();

class QtPickersTest : public ::testing::Test {
 protected:
  QtPickersTest() : home_("QUORVEL_HOME", dir_.path() + "/home") {
    driver_.show(root_);
    driver_.pump();
  }

  // The open file dialog, or null.
  static QFileDialog* Dialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
        return dialog;
    }
    return nullptr;
  }

  qtest::TempDir dir_{"pickers"};
  qtest::ScopedEnv home_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<uikit::UIViewController> root_ = std::make_shared<uikit::UIViewController>();
};

TEST_F(QtPickersTest, APickedDocumentArrivesAsACopyInTheAppsTemporaryFolder) {
  const std::string original = dir_.path() + "/report.pdf";
  ASSERT_TRUE(qtest::WriteFileText(original, "%PDF"));
  std::optional<std::vector<std::string>> picked;
  Pickers::shared().presentDocumentPicker(*root_, {}, [&](auto paths) { picked = paths; });
  QFileDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->nameFilters().contains("所有文件 (*)"));
  dialog->selectFile(QString::fromStdString(original));
  static_cast<QDialog*>(dialog)->accept();  // as its Open button does
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.pump();
    return picked.has_value();
  }));
  ASSERT_EQ(picked->size(), 1u);
  const std::string copy = (*picked)[0];
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy.rfind(dir_.path() + "/home/tmp/Inbox/", 0), 0u) << copy;
  EXPECT_EQ(std::filesystem::path(copy).filename(), "report.pdf");
  EXPECT_EQ(qtest::ReadFileText(copy), "%PDF");
  EXPECT_TRUE(std::filesystem::exists(original));
}

TEST_F(QtPickersTest, ThePhotoPickerFiltersByKindAndCancelsWithNothing) {
  int answers = 0;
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
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->reject();
  driver_.pump();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace platform::pickers
