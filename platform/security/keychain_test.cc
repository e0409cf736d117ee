/*
 * Runs the same contract over the memory, fallback, file and Secret Service stores, then checks
 * what is particular to each. The Secret Service tests start a private bus and keyring daemon, and
 * do their keychain work in forked children that receive the daemon's environment. A child reports
 * back through its exit status, and through a pipe when the service never appears. Because
 * Keychain::Default() keeps its choice for the life of a process, a fresh child is also how these
 * tests imitate the next start of the app.
 */
#include "platform/security/keychain.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/security/fallback_keychain.h"
#include "platform/security/file_keychain.h"
#include "platform/security/secret_service_keychain.h"
#include "platform/security/testing/memory_keychain.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

// POSIX leaves the declaration of environ to the program. Environment() below reads it to pass on
// the inherited settings.
extern char** environ;

namespace platform::security {
namespace {

const KeychainQuery kSession{KeychainItemClass::kGenericPassword, "velmora.next", "login-session"};
constexpr auto kThisDevice = KeychainAccessibility::kAfterFirstUnlockThisDeviceOnly;

// A D-Bus session of our own with a gnome-keyring-daemon on it, whose login
// collection is made and unlocked at start, or, as in a fresh keyring, not
// made at all. Everything lives under |dir| (the app's folders too) and
// both daemons are stopped with the object. No display is named, so the
// keyring cannot ask anybody for a password. This process never touches
// the bus itself (GLib's bus threads would not survive the forks below).
class PrivateSecretService {
 public:
  // kNone leaves the keyring without a login collection, which is the case where the service runs
  // but refuses new items.
  enum class Login { kUnlocked, kNone };

  // On a failure ready() stays false and why() holds the reason, so a test can skip instead of
  // fail. A true ready() means only that the daemons were started: the keyring may not be on the
  // bus yet, which is why InChild can wait for it.
  explicit PrivateSecretService(const std::string& dir, Login login = Login::kUnlocked) {
    for (const char* sub : {"/run", "/data", "/home", "/config", "/app"}) {
      // The folders must exist before the bus starts, since its socket is created in /run. Mode
      // 0700 matches what XDG_RUNTIME_DIR requires: access for the owner alone.
      mkdir((dir + sub).c_str(), 0700);
    }
    env_ = {"XDG_RUNTIME_DIR=" + dir + "/run",
            "XDG_DATA_HOME=" + dir + "/data",
            "HOME=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/config",
            "QUORVEL_HOME=" + dir + "/app",
            "DISPLAY=",
            "WAYLAND_DISPLAY="};
    if (!StartBus(dir)) return;
    // The address is known only once the bus has printed it, and it must be in env_ before the
    // keyring is spawned, or the keyring would look for whatever bus the environment inherited.
    env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    ready_ = login == Login::kUnlocked ? StartKeyring() : StartKeyringWithoutLogin();
  }
  ~PrivateSecretService() {
    // The keyring goes first because it is a client of the bus.
    Stop(keyring_pid_);
    Stop(bus_pid_);
  }

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  const std::string& address() const { return address_; }
  // NAME=value settings that put a process on this session.
  const std::vector<std::string>& environment() const { return env_; }

 private:
  // Builds the null-terminated array for execvpe: the settings of env_ first, then the inherited
  // ones that env_ does not set. The pointers lead into env_ and environ, so the result is good
  // only until either changes.
  std::vector<char*> Environment() {
    std::vector<char*> env;
    for (std::string& item : env_) env.push_back(item.data());
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
      bool replaced = false;
      // Comparing with the equals sign included keeps names apart that share a beginning: an
      // inherited HOME=/x is dropped because env_ has a HOME= entry, while HOMEPAGE=y is kept.
      for (const std::string& item : env_) replaced |= item.rfind(name + "=", 0) == 0;
      if (!replaced) env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
  }

  // Starts a daemon with silenced output and returns its pid, or -1 when the fork fails. A
  // |stdin_fd| of -1 leaves standard input as inherited, and |keep_fd| names the one descriptor
  // above 2 that stays open, -1 for none. The argument and environment arrays are built before the
  // fork, so the child need not allocate memory.
  pid_t Spawn(std::vector<std::string> argv, int stdin_fd, int keep_fd) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> env = Environment();
    const pid_t pid = fork();
    if (pid == 0) {
      if (stdin_fd >= 0) dup2(stdin_fd, 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // Inherited pipe ends must not stay open in the daemon. If the keyring kept the write end of
      // its own password pipe, it would never see the end of its input.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd) close(fd);
      }
      execvpe(args[0], args.data(), env.data());
      // Reached only when the program could not be executed. _exit leaves without running the exit
      // handlers copied from the test process.
      _exit(127);
    }
    return pid;
  }

  // Has the daemon write its address to a pipe and waits for that line, so the bus is listening
  // once this returns true. With --nofork the spawned pid is the daemon itself, which Stop()
  // relies on.
  bool StartBus(const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) return Fail("no pipe");
    bus_pid_ = Spawn(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile",
         "--address=unix:path=" + dir + "/run/bus", "--print-address=" + std::to_string(out[1])},
        -1, out[1]);
    // With this copy closed, the daemon holds the only write end. If it exits early, the read
    // below ends with 0 instead of blocking forever.
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    // The address may arrive in pieces, so reading goes on until a newline, the end of the pipe or
    // an error.
    while (text.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (text.find('\n') == std::string::npos) return Fail("dbus-daemon did not start");
    address_ = text.substr(0, text.find('\n'));
    return true;
  }

  // With --unlock the daemon reads the login password from standard input up to its end, then
  // creates or unlocks the login collection with it.
  bool StartKeyring() {
    int in[2];
    if (pipe(in) != 0) return Fail("no pipe");
    keyring_pid_ = Spawn(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, in[0], -1);
    close(in[0]);
    const std::string password = "private-test-keyring";
    const bool written =
        write(in[1], password.data(), password.size()) == static_cast<ssize_t>(password.size());
    // Closing the write end marks the end of the password; the daemon would otherwise go on
    // waiting for more.
    close(in[1]);
    return written || Fail("gnome-keyring-daemon did not take its password");
  }

  // Without --unlock no password is read and no login collection is made. Standard input is
  // /dev/null, so the daemon cannot read from the terminal of the test run.
  bool StartKeyringWithoutLogin() {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return Fail("no /dev/null");
    keyring_pid_ =
        Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"}, null, -1);
    close(null);
    return keyring_pid_ > 0 || Fail("gnome-keyring-daemon did not start");
  }

  // Returns false so that a caller can record the reason and leave in one statement.
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }

  static void Stop(pid_t pid) {
    // The pid is -1 for a daemon that was not started, and kill(-1, ...) would signal every
    // process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before the destructor goes on, and so
    // before the test's temporary folder, declared earlier, is destroyed.
    waitpid(pid, &status, 0);
  }

  std::vector<std::string> env_;
  std::string address_;
  std::string why_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  bool ready_ = false;
};

// The behaviour every store must show.
void ExpectKeychainContract(Keychain& keychain) {
  // The store must hold none of the items used here at the start, and holds none of them at the
  // end, so callers can go on with an empty store. The marker text shows that a failed copy leaves
  // the caller's string alone.
  std::string data = "untouched";
  EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainItemNotFound);
  EXPECT_EQ(data, "untouched");
  EXPECT_EQ(keychain.remove(kSession), kKeychainItemNotFound);

  // The explicit length is needed because the text has a NUL after 11 characters, where a plain C
  // string would end. The literal has 16 characters, so 17 also takes in its closing NUL and tests
  // a trailing zero byte.
  const std::string secret("{\"token\":\"t\0k\"}\xff", 17);
  ASSERT_EQ(keychain.add(kSession, secret, kThisDevice), kKeychainSuccess);
  // The refused add must not replace the data either, which the copy that follows confirms.
  EXPECT_EQ(keychain.add(kSession, "second", kThisDevice), kKeychainDuplicateItem);
  ASSERT_EQ(keychain.copyMatching(kSession, &data), kKeychainSuccess);
  EXPECT_EQ(data, secret) << "bytes come back whole, NUL and non-UTF-8 included";

  struct Neighbour {
    const char* what;
    KeychainQuery query;
  };
  // Each neighbour differs from kSession in exactly one field, so a store that ignored the service
  // or the account would wrongly find the session here.
  const Neighbour neighbours[] = {
      {"another service", {KeychainItemClass::kGenericPassword, "other.app", "login-session"}},
      {"another account", {KeychainItemClass::kGenericPassword, "velmora.next", "other"}},
  };
  for (const Neighbour& n : neighbours) {
    EXPECT_EQ(keychain.copyMatching(n.query, &data), kKeychainItemNotFound) << n.what;
    EXPECT_EQ(keychain.remove(n.query), kKeychainItemNotFound) << n.what;
  }
  ASSERT_EQ(keychain.add(neighbours[0].query, "neighbour", kThisDevice), kKeychainSuccess);

  EXPECT_EQ(keychain.remove(kSession), kKeychainSuccess);
  EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainItemNotFound);
  ASSERT_EQ(keychain.copyMatching(neighbours[0].query, &data), kKeychainSuccess);
  EXPECT_EQ(data, "neighbour") << "removing one item leaves the others";
  EXPECT_EQ(keychain.remove(neighbours[0].query), kKeychainSuccess);
}

TEST(MemoryKeychainTest, KeepsTheKeychainContractAndFailsOnRequest) {
  MemoryKeychain keychain;
  ExpectKeychainContract(keychain);
  keychain.setFailure(kKeychainNotAvailable);
  EXPECT_EQ(keychain.add(kSession, "x", kThisDevice), kKeychainNotAvailable);
  keychain.setFailure(std::nullopt);
  // The add that was made to fail left nothing behind, and the contract run before it removed its
  // own items.
  EXPECT_TRUE(keychain.items().empty());
}

// Reads and removes, but refuses new items while |refusing|, as a Secret
// Service whose default collection is missing does.
class RefusingKeychain : public MemoryKeychain {
 public:
  KeychainStatus add(const KeychainQuery& query, std::string_view data,
                     KeychainAccessibility accessibility) override {
    // Only add is overridden, so copies and removals still work while items are refused.
    if (refusing) return kKeychainNotAvailable;
    return MemoryKeychain::add(query, data, accessibility);
  }
  bool refusing = false;
};

TEST(FallbackKeychainTest, KeepsTheContractWhetherThePrimaryTakesItemsOrNot) {
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "the primary refuses" : "the primary works");
    auto primary = std::make_unique<RefusingKeychain>();
    auto fallback = std::make_unique<MemoryKeychain>();
    // The references are taken before the pointers are moved. Moving a unique_ptr does not move
    // the object, so the test can still reach both stores behind the fallback keychain.
    RefusingKeychain& first = *primary;
    MemoryKeychain& second = *fallback;
    first.refusing = refusing;
    FallbackKeychain keychain(std::move(primary), std::move(fallback));
    ExpectKeychainContract(keychain);
    ASSERT_EQ(keychain.add(kSession, "kept", kThisDevice), kKeychainSuccess);
    // The item lies in exactly one store: with a refusing primary the second holds 1 item, with a
    // working one it holds 0.
    EXPECT_EQ(second.items().size(), refusing ? 1u : 0u);

    // Once the primary takes items again, the item kept meanwhile is still
    // found and still one item, and a removal takes it from both stores.
    first.refusing = false;
    std::string data;
    EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainSuccess);
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(keychain.add(kSession, "again", kThisDevice), kKeychainDuplicateItem);
    EXPECT_EQ(keychain.remove(kSession), kKeychainSuccess);
    EXPECT_TRUE(first.items().empty());
    EXPECT_TRUE(second.items().empty());
  }
}

class FileKeychainTest : public ::testing::Test {
 protected:
  // The path needs dir_, which is declared first and so constructed first. The Keychain folder is
  // not created here, which leaves making it to the store under test.
  FileKeychainTest() : dir_("file_keychain"), path_(dir_.path() + "/Keychain/keychain.json") {}

  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600. A missing file
    // gives 0, which no test expects, so it fails the comparison.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }

  qtest::TempDir dir_;
  std::string path_;
};

TEST_F(FileKeychainTest, KeepsTheKeychainContract) {
  FileKeychain keychain(path_);
  ExpectKeychainContract(keychain);
}

TEST_F(FileKeychainTest, FileAndFolderAreTheUsersAlone) {
  FileKeychain keychain(path_);
  ASSERT_EQ(keychain.add(kSession, "secret", kThisDevice), kKeychainSuccess);
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_EQ(ModeOf(dir_.path() + "/Keychain"), 0700u);

  // Another process of the app, or a later run, finds the item.
  std::string data;
  EXPECT_EQ(FileKeychain(path_).copyMatching(kSession, &data), kKeychainSuccess);
  EXPECT_EQ(data, "secret");
}

TEST_F(FileKeychainTest, FileFoundReadableByOthersIsMadePrivateBeforeItIsRead) {
  {
    FileKeychain keychain(path_);
    ASSERT_EQ(keychain.add(kSession, "secret", kThisDevice), kKeychainSuccess);
  }
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  FileKeychain keychain(path_);
  std::string data;
  EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainSuccess);
  EXPECT_EQ(ModeOf(path_), 0600u);
}

TEST_F(FileKeychainTest, DamagedFileIsReportedAndNeverOverwritten) {
  std::filesystem::create_directories(dir_.path() + "/Keychain");
  ASSERT_TRUE(qtest::WriteFileText(path_, "{\"items\": [ damaged"));
  chmod(path_.c_str(), 0600);
  FileKeychain keychain(path_);
  std::string data;
  // All three operations must answer an I/O error and not kKeychainItemNotFound: a caller told
  // that nothing is there could add a new item over contents that might still be recovered.
  EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainIO);
  EXPECT_EQ(keychain.add(kSession, "x", kThisDevice), kKeychainIO);
  EXPECT_EQ(keychain.remove(kSession), kKeychainIO);
  EXPECT_EQ(qtest::ReadFileText(path_), "{\"items\": [ damaged");
}

// Distinct from the 0 and 1 that a child returns for its test result, so a missing service can be
// told from a failed check.
constexpr int kSkipped = 77;

// Runs |body| in a child process with |env| (NAME=value) set, after waiting
// there for the Secret Service when |wait_for_secrets|; returns the child's
// exit status: 0 when |body| made no test fail, kSkipped with |why| filled
// when the service never came up.
int InChild(const std::vector<std::string>& env, bool wait_for_secrets,
            const std::function<void()>& body, std::string* why) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    // The settings must be in place before the first use of the bus or of Keychain::Default(),
    // since both keep what they find then.
    for (const std::string& item : env) {
      const size_t eq = item.find('=');
      setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    }
    if (wait_for_secrets) {
      std::string reason = "gnome-keyring-daemon did not come up on the private bus";
      bool owned = false;
      if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // GLib ends the process by default when a connection from g_bus_get_sync closes.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        // Up to 500 tries with 20 ms between them give the daemon about 10 seconds to appear. The
        // question goes to the bus itself, so asking does not start the service, and a call
        // without a reply counts as not there yet.
        for (int attempt = 0; attempt < 500 && !owned; ++attempt) {
          GVariant* reply = g_dbus_connection_call_sync(
              bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
          if (reply != nullptr) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
          }
          if (!owned) usleep(20000);
        }
      } else {
        reason = "cannot connect to the private bus";
      }
      if (!owned) {
        (void)!write(report[1], reason.data(), reason.size());
        _exit(kSkipped);
      }
    }
    body();
    // _exit does not flush stdio, so the child's failure messages would be lost without this.
    fflush(stdout);
    // A failed check in the child is recorded only in its own copy of the test state; the exit
    // status carries it to the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  // The parent's write end has to be closed, or the read loop would never see the end of the pipe.
  // Reading comes before waitpid, so a child is never stuck on a full pipe.
  close(report[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) why->append(buffer, size_t(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which fails every comparison with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SecretServiceKeychainTest, WithoutASessionBusTheAppUsesItsPrivateFile) {
  qtest::TempDir root("keychain_default");
  std::string why;
  const int status = InChild(
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + root.path() + "/no-bus",
       "QUORVEL_HOME=" + root.path()},
      false,
      [] {
        std::string reason;
        EXPECT_EQ(SecretServiceKeychain::Open(&reason), nullptr);
        EXPECT_NE(reason.find("no session bus"), std::string::npos) << reason;
        // The capture has to exist before the first Default(), which writes its log line only when
        // it picks the store.
        LogCapture log;
        Keychain& keychain = Keychain::Default();
        EXPECT_NE(
            keychain.description().find("/Library/Application Support/Keychain/keychain.json"),
            std::string::npos)
            << keychain.description();
        EXPECT_TRUE(log.Contains("Keychain: no Secret Service")) << "the log says which store";
        EXPECT_EQ(keychain.add(kSession, "x", kThisDevice), kKeychainSuccess);
      },
      &why);
  EXPECT_EQ(status, 0);
}

TEST(SecretServiceKeychainTest, KeepsTheKeychainContractInARealKeyring) {
  qtest::TempDir dir("secret_service");
  PrivateSecretService daemon(dir.path());
  if (!daemon.ready()) GTEST_SKIP() << "no private Secret Service here: " << daemon.why();

  std::string why;
  int status = InChild(
      daemon.environment(), true,
      [&] {
        LogCapture log;
        Keychain& keychain = Keychain::Default();
        EXPECT_NE(keychain.description().find(daemon.address()), std::string::npos)
            << keychain.description();
        EXPECT_TRUE(log.Contains("Keychain: the Secret Service"));
        ExpectKeychainContract(keychain);
        // Left in the keyring on purpose for the second child to find.
        EXPECT_EQ(keychain.add(kSession, "kept", kThisDevice), kKeychainSuccess);
      },
      &why);
  if (status == kSkipped) GTEST_SKIP() << "no private Secret Service here: " << why;
  ASSERT_EQ(status, 0);

  // The item is in the daemon, not in the process that wrote it.
  status = InChild(
      daemon.environment(), true,
      [] {
        std::string reason;
        std::unique_ptr<SecretServiceKeychain> keychain = SecretServiceKeychain::Open(&reason);
        ASSERT_NE(keychain, nullptr) << reason;
        std::string data;
        EXPECT_EQ(keychain->copyMatching(kSession, &data), kKeychainSuccess);
        EXPECT_EQ(data, "kept");
      },
      &why);
  // The service came up for the first child, so kSkipped counts as a failure here.
  EXPECT_EQ(status, 0) << why;
}

// A fresh keyring has no "login" collection, so the service's default
// collection refuses every item: the session is kept in the private file,
// and found there by the next start.
TEST(SecretServiceKeychainTest, ItemsTheKeyringRefusesGoToThePrivateFile) {
  qtest::TempDir dir("secret_service_no_login");
  PrivateSecretService daemon(dir.path(), PrivateSecretService::Login::kNone);
  if (!daemon.ready()) GTEST_SKIP() << "no private Secret Service here: " << daemon.why();
  const std::string file = dir.path() + "/app/Library/Application Support/Keychain/keychain.json";

  std::string why;
  int status = InChild(
      daemon.environment(), true,
      [&] {
        LogCapture log;
        Keychain& keychain = Keychain::Default();
        EXPECT_NE(keychain.description().find(daemon.address()), std::string::npos)
            << keychain.description();
        ExpectKeychainContract(keychain);
        EXPECT_EQ(keychain.add(kSession, "kept", kThisDevice), kKeychainSuccess);
        EXPECT_TRUE(log.Contains("refused the item")) << "the log says where the item went";
        EXPECT_TRUE(std::filesystem::exists(file));
      },
      &why);
  if (status == kSkipped) GTEST_SKIP() << "no private Secret Service here: " << why;
  ASSERT_EQ(status, 0);

  status = InChild(
      daemon.environment(), true,
      [] {
        Keychain& keychain = Keychain::Default();
        std::string data;
        EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainSuccess);
        EXPECT_EQ(data, "kept");
        // The item lies in the file, not in the keyring, so this removal has to reach the second
        // store.
        EXPECT_EQ(keychain.remove(kSession), kKeychainSuccess);
        EXPECT_EQ(keychain.copyMatching(kSession, &data), kKeychainItemNotFound);
      },
      &why);
  EXPECT_EQ(status, 0) << why;
}

}  // namespace
}  // namespace platform::security
