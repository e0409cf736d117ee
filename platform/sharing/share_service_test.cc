/*
 * Drives the desktop's share service end to end with a real action sheet and a real save dialog.
 * The fixture points the app's home at a temporary folder, shows a root controller to present from
 * and replaces the application's URL opener with one that records addresses. Each test calls the
 * service, lets the driver run, picks an action by its title and then checks the outcomes
 * collected by the completion. Answers come back through the main queue, so the driver has to run
 * between an action and its check.
 */
#include "platform/sharing/share_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <filesystem>

#include "platform/uikit/alert_controller.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/private_config_home.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace platform::sharing {
namespace {

// Initialised with the program's statics, so the call has been made before the first fixture is
// constructed.
const bool kPrivateConfig = qtest::UsePrivateConfigHome();

// The members are built in the order they are declared: the folder first, because the environment
// override takes its path, and the driver after the override is in place.
class ShareServiceTest : public ::testing::Test {
 protected:
  ShareServiceTest() : home_("QUORVEL_HOME", dir_.path() + "/home") {
    driver_.show(root_);
    driver_.pump();
    // The opener answers true without starting anything on the desktop, and the addresses it was
    // given can be compared afterwards.
    uikit::UIApplication::shared().setURLOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  // The application object outlives the fixture and the opener captures this, so it must be taken
  // out before the members go.
  ~ShareServiceTest() override { uikit::UIApplication::shared().setURLOpener(nullptr); }

  // Titles in the order the actions were added, which need not be the order of the buttons on the
  // card. Empty when what is presented is not an alert controller.
  std::vector<std::string> sheetTitles() const {
    std::vector<std::string> titles;
    auto sheet =
        std::dynamic_pointer_cast<uikit::UIAlertController>(driver_.presentedViewController());
    if (sheet == nullptr) return titles;
    for (const auto& action : sheet->actions()) titles.push_back(action->title());
    return titles;
  }

  std::string sheetTitle() const {
    auto sheet =
        std::dynamic_pointer_cast<uikit::UIAlertController>(driver_.presentedViewController());
    // The placeholder stands for a missing sheet and for a sheet without a title, so a failed
    // comparison shows it instead of dereferencing nothing.
    return sheet && sheet->alertTitle() ? *sheet->alertTitle() : "(no sheet)";
  }

  static QFileDialog* OpenSaveDialog() {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // A closed dialog can stay among the top-level widgets until its deferred deletion runs; the
      // visibility check passes over it.
      if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible()) dialog = d;
    }
    return dialog;
  }

  qtest::TempDir dir_{"sharing"};
  qtest::ScopedEnv home_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<uikit::UIViewController> root_ = std::make_shared<uikit::UIViewController>();
  std::vector<std::string> opened_;
};

TEST_F(ShareServiceTest, TheShareSheetOffersOpeningAndSavingACopy) {
  const std::string file = dir_.path() + "/notes.txt";
  ASSERT_TRUE(qtest::WriteFileText(file, "hello"));
  std::vector<ShareOutcome> outcomes;
  ShareService::shared().shareFile(*root_, file, "notes.txt",
                                   [&](ShareOutcome o) { outcomes.push_back(o); });
  driver_.finishAnimations();
  EXPECT_EQ(sheetTitles(),
            (std::vector<std::string>{kShareOpenTitle, kShareSaveTitle, kShareCancelTitle}));
  // The first round ends with one outcome in the list; the save below adds the second.
  ASSERT_TRUE(driver_.fireAlertAction(kShareCancelTitle));
  driver_.finishAnimations();
  EXPECT_EQ(outcomes, std::vector<ShareOutcome>{ShareOutcome::cancelled});

  // Saving a copy where the person chooses.
  ShareService::shared().shareFile(*root_, file, "notes.txt",
                                   [&](ShareOutcome o) { outcomes.push_back(o); });
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.fireAlertAction(kShareSaveTitle));
  driver_.finishAnimations();
  QFileDialog* dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string target = dir_.path() + "/copy.txt";
  // What the dialog reports once a person has chosen a name (its own accept
  // would ask about the folder in a nested loop).
  emit dialog->fileSelected(QString::fromStdString(target));
  // done() is protected in QFileDialog but public in QDialog, hence the cast. It emits finished
  // after a file was already selected, which must not add a cancelled outcome.
  static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  // The copy runs on a global queue and its answer is then posted to the main queue, so the main
  // queue has to be pumped while waiting.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.pump();
    return outcomes.size() == 2;
  }));
  EXPECT_EQ(outcomes[1], ShareOutcome::saved);
  EXPECT_EQ(qtest::ReadFileText(target), "hello");
}

// A received file stays under its cache name on disk; the sheet and the save
// dialog offer it under the sender's name, made safe.
TEST_F(ShareServiceTest, AFileIsOfferedUnderItsNameMadeSafe) {
  const std::string cached = dir_.path() + "/aHR0cDovLzEyNy4wLjAuMTo4MDgwL2YvMQ.dat";
  ASSERT_TRUE(qtest::WriteFileText(cached, "route"));
  // The expected name is the last path component, with backslashes counting as separators and
  // control characters dropped: "../../../../tmp/owned" gives "owned". The literal with \x01 is
  // split in two because the compiler would otherwise read the following "a" as another hex digit.
  const struct {
    std::string name;
    std::string offered;
  } cases[] = {
      {"route-notes.txt", "route-notes.txt"},
      {"../../../../tmp/owned", "owned"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\amy\\pl\x01"
       "an.txt",
       "plan.txt"},
      {"", "aHR0cDovLzEyNy4wLjAuMTo4MDgwL2YvMQ.dat"},
      {"../", "aHR0cDovLzEyNy4wLjAuMTo4MDgwL2YvMQ.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ShareOutcome> outcomes;
    ShareService::shared().shareFile(*root_, cached, c.name,
                                     [&](ShareOutcome o) { outcomes.push_back(o); });
    driver_.finishAnimations();
    EXPECT_EQ(sheetTitle(), c.offered);
    ASSERT_TRUE(driver_.fireAlertAction(kShareSaveTitle));
    driver_.finishAnimations();
    QFileDialog* dialog = OpenSaveDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    const std::filesystem::path chosen(dialog->selectedFiles().front().toStdString());
    EXPECT_EQ(chosen.filename().string(), c.offered);
    // The suggestion has to lie directly in the dialog's current folder, so separators in the
    // offered name cannot have moved it elsewhere.
    EXPECT_EQ(chosen.parent_path().string(), dialog->directory().absolutePath().toStdString());
    // Closing without a selection emits finished alone, which is reported as cancelled. It also
    // hides this dialog, so the next case finds its own.
    static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
    ASSERT_TRUE(qtest::WaitUntil([&] {
      driver_.pump();
      return outcomes.size() == 1;
    }));
    EXPECT_EQ(outcomes[0], ShareOutcome::cancelled);
    EXPECT_EQ(qtest::ReadFileText(cached), "route") << "the cached file stays as it is";
  }
}

TEST_F(ShareServiceTest, AddressesAndTheSettingsGoToTheDesktop) {
  std::vector<bool> answers;
  ShareService::shared().openURL("https://example.invalid/a",
                                 [&](bool t) { answers.push_back(t); });
  ShareService::shared().openApplicationSettings([&](bool t) { answers.push_back(t); });
  driver_.pump();
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], "https://example.invalid/a");
  // The path is absolute, so the address has three slashes after "file:". The space in
  // "Application Support" is expected as it is, not as %20.
  EXPECT_EQ(opened_[1], "file://" + dir_.path() + "/home/Library/Application Support/Preferences");
  // Nothing in the test creates this folder; it exists because the service makes it before opening
  // it.
  EXPECT_TRUE(
      std::filesystem::is_directory(dir_.path() + "/home/Library/Application Support/Preferences"));
}

}  // namespace
}  // namespace platform::sharing
