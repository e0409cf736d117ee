// Speed and memory of the screens against bare Qt: the app's real screens,
// shell and session store, logged in against the dev server on loopback,
// over a SQLCipher file holding 2,000 conversations and 100,000 messages
// (one of them 10,000 long). Beside each figure, in the same run, its limit:
// a bare Qt program (bench/bare_qt/bare_list_peer) showing the same rows from the
// same file. The main queue runs on the driver's virtual clock, so the
// screens' own delays (the coalesced render) cost no waiting: every figure
// is work. The "== figures" block gives the median of each figure's
// iterations and the ratio screens / bare Qt beside its target.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LegacyIM/Service/QuorvelContentRegistration.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/App/QuorvelApplicationCoordinator.h"
#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "bench/bare_qt/bare_list_peer.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/security/testing/memory_keychain.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/e2e/real_session_parts.h"
#include "tests/support/core_hooks.h"
#include "tests/support/session_store/recording_app_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tools/dev_server/dev_server.h"

namespace {

using core::stn::DB2;
using core::stn::MessageDB;
using core::stn::TMessage;
using platform::foundation::NotificationCenter;
using quorvel_bench::BareListPeer;
using namespace platform::uikit;

constexpr int kWidth = 390;
constexpr int kHeight = 844;
constexpr int kConversations = 2000;
constexpr int kStoredMessages = 100000;
constexpr int kOpenMessages = 10000;
constexpr int kArrivals = 100;
constexpr int kKeystrokes = 200;
constexpr char kConnected[] = "正常连接";
const std::string kBuiltinKey = "bench-builtin-16";
const std::string kMobile = "13900000097";
const std::string kOpenPeer = "peer-0000";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each figure's samples in milliseconds (or MiB), by its name.
std::map<std::string, std::vector<double>> g_samples;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ResidentMiB() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

std::string Target(int c) {
  char name[32];
  snprintf(name, sizeof name, c % 4 == 3 ? "group-%04d" : "peer-%04d", c);
  return name;
}

// The signed-in app: dev server, core, store, shell and the rows it holds.
class Session {
 public:
  Session() {
    setenv("QUORVEL_HOME", home_.path().c_str(), 1);
    setenv("QUORVEL_IM_BUILTIN_KEY", kBuiltinKey.c_str(), 1);
    unsetenv("QUORVEL_UI_TEST");
  }

  ~Session() {
    if (store) store->logout();
    driver.pump();
    coordinator_.reset();
    context_.reset();
    store.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    qtest::ForgetCoreHooks();
    if (server_) server_->im().Stop();
    server_.reset();
  }

  bool Start() {
    devserver::DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = home_.path() + "/server-logs";
    server_ = std::make_unique<devserver::DevServer>(options, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (line.rfind("code for ", 0) == 0) code_ = line.substr(line.rfind(' ') + 1);
    });
    if (!server_->ok()) return Fail("the dev server did not start: " + server_->error());
    if (!QuorvelNetworkService::startProtocol()) return Fail("no payload key");
    core::baseevent::GetSignalOnCreate()();
    QuorvelContentRegistration::registerContentClasses();
    network_ = QuorvelNetworkService::create(application_, NotificationCenter::Default());
    bridge_ = qtest::e2e::MakeRealBridge(network_);
    store = qtest::e2e::MakeRealStore(bridge_, appShell_, keychain_, defaults_, bundle_);
    driver.resizeWindow(kWidth, kHeight);
    context_ = std::make_unique<AppContext>(store, settings_);
    coordinator_ = QuorvelApplicationCoordinator::create(driver.window(), *context_, bundle_);
    coordinator_->start();
    driver.pump();
    if (!RequestCode()) return Fail("no verification code: " + Status());
    ShowLogIn();
    if (!TapLogIn() || !AwaitConnected()) return Fail("the client did not log in: " + Status());
    if (!AwaitList(0)) return Fail("the shell shows no conversation list");
    path = DB2::DatabasePath();
    key = core::stn::BusinessState::Instance().databaseKey();
    if (!Seed()) return Fail("the rows were not stored");
    store->reloadSocialState(false, false);
    if (!AwaitList(kConversations)) return Fail("the list does not show the stored rows");
    return true;
  }

  // Runs the main queue until |ready|, on real time for the servers and the
  // core, the virtual clock moved on so that the screens' delays come due.
  bool PumpUntil(const std::function<bool()>& ready, double seconds = 30) {
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < seconds) {
      driver.advance(0.02);
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  bool RequestCode() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      code_.clear();
    }
    store->appAPIBaseURLString.set("http://127.0.0.1:" + std::to_string(server_->api_port()));
    store->mobile.set(kMobile);
    store->sendVerificationCode();
    return PumpUntil([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return !code_.empty() && !store->isSendingVerificationCode.get();
    });
  }

  // The login screen put up anew with the code requested filled in, as a
  // person types it; its login button tapped.
  void ShowLogIn() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      store->verificationCode.set(code_);
    }
    coordinator_->showLogin(false);
    driver.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  }
  bool TapLogIn() { return driver.tap("loginButton"); }
  bool AwaitConnected() {
    return PumpUntil(
        [this] { return store->isLoggedIn() && store->connectionState.get() == kConnected; });
  }

  bool LogOut() {
    store->logout();
    return PumpUntil([this] { return !store->isLoggedIn(); });
  }

  // The shell's conversation list, once it shows at least |rows| rows.
  std::shared_ptr<UITableView> ListTable() const {
    return std::dynamic_pointer_cast<UITableView>(
        driver.find(ConversationViewController::kTableIdentifier));
  }
  bool AwaitList(int rows) {
    return PumpUntil([&] {
      auto table = ListTable();
      if (!table) return false;
      if (rows == 0) return true;
      return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) >= rows;
    });
  }

  QuorvelConversationItem OpenConversation() const {
    QuorvelConversationItem item;
    item.conversationType = 0;
    item.targetId = kOpenPeer;
    item.title = kOpenPeer;
    return item;
  }

  int64_t NextUid() { return ++uid_; }

  // A stored text of |from| in |c|'s conversation, not yet announced.
  TMessage StoreText(int c, const std::string& from, int64_t timestamp) {
    TMessage m;
    m.conversationType = c % 4 == 3 ? 1 : 0;
    m.target = Target(c);
    m.from = from;
    m.content.type = 1;
    m.content.searchableContent =
        "a stored text message of an ordinary length for a chat, number " +
        std::to_string(uid_ + 1);
    m.direction = 1;
    m.status = core::stn::kMessageStatusRead;
    m.messageUid = NextUid();
    m.timestamp = timestamp;
    MessageDB::Instance()->InsertMessage(m);
    return m;
  }

  // Every peer's and group's name changed in one transaction, as a pull of
  // their profiles stores them; |round| makes the names new each time.
  static std::string RenamedTitle(int c, int round) {
    return (c % 4 == 3 ? "小组 " : "改名 ") + std::to_string(c) + " #" + std::to_string(round);
  }
  bool RenameEveryone(int round) {
    MessageDB* db = MessageDB::Instance();
    if (!DB2::Instance()->BeginTransaction()) return false;
    for (int c = 0; c < kConversations; ++c) {
      if (c % 4 == 3) {
        core::stn::TGroupInfo group;
        group.groupId = Target(c);
        group.name = RenamedTitle(c, round);
        group.memberCount = 3;
        db->InsertGroupInfo(group);
      } else {
        core::stn::TUserInfo user;
        user.userId = Target(c);
        user.nickname = RenamedTitle(c, round);
        db->InsertUserInfo(user);
      }
    }
    return DB2::Instance()->CommitTransaction();
  }

  const std::string& error() const { return error_; }
  std::string Status() const {
    return std::string("logged in ") + (store->isLoggedIn() ? "yes" : "no") + ", connection '" +
           store->connectionState.get() + "', error '" + store->errorMessage.get().value_or("") +
           "'";
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<QuorvelSessionStore> store;
  std::string path;
  std::string key;
  int64_t clockMillis = 1700000000000;

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // 2,000 conversations (every fourth a group), 100,000 messages: 10,000 in
  // the first, the rest spread evenly; the senders and groups with names.
  bool Seed() {
    MessageDB* db = MessageDB::Instance();
    db->RegisterMessageFlag(1, 3);
    if (!DB2::Instance()->BeginTransaction()) return false;
    for (int c = 0; c < kConversations; ++c) {
      if (c % 4 == 3) {
        core::stn::TGroupInfo group;
        group.groupId = Target(c);
        group.name = "小组 " + std::to_string(c);
        group.memberCount = 3;
        db->InsertGroupInfo(group);
      } else {
        core::stn::TUserInfo user;
        user.userId = Target(c);
        user.nickname = (c % 2 == 0 ? "张 " : "Lee ") + std::to_string(c);
        db->InsertUserInfo(user);
      }
    }
    const int rest = (kStoredMessages - kOpenMessages) / (kConversations - 1);
    int stored = 0;
    for (int c = 0; c < kConversations; ++c) {
      int count = c == 0 ? kOpenMessages : rest;
      if (c == 1) count += kStoredMessages - kOpenMessages - rest * (kConversations - 1);
      const std::string from = c % 4 == 3 ? Target(c - 1) : Target(c);
      int64_t last = 0;
      for (int i = 0; i < count; ++i) {
        // The open conversation is the newest; every conversation's
        // messages are a minute apart.
        last = clockMillis - int64_t{60000} * (count - i) - int64_t{1000} * c;
        if (StoreText(c, from, last).messageId <= 0) return false;
        ++stored;
      }
      db->UpdateConversationTimestamp(c % 4 == 3 ? 1 : 0, Target(c), 0, last);
    }
    return DB2::Instance()->CommitTransaction() && stored == kStoredMessages;
  }

  qtest::TempDir home_{"screens_bench"};
  platform::foundation::Application application_{NotificationCenter::Default()};
  platform::foundation::Bundle bundle_{R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt};
  platform::foundation::MemoryUserDefaults defaults_;
  platform::security::MemoryKeychain keychain_;
  RecordingAppShell appShell_;
  AppSettings settings_{defaults_};
  std::unique_ptr<devserver::DevServer> server_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::unique_ptr<AppContext> context_;
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator_;
  std::mutex mutex_;
  std::string code_;
  std::string error_;
  int64_t uid_ = 1000000;
};

Session* g_session = nullptr;
BareListPeer* g_peer = nullptr;

bool Ready(benchmark::State& state) {
  if (g_session != nullptr) return true;
  state.SkipWithError("no session: the client did not log in");
  return false;
}

void Record(benchmark::State& state, const std::string& figure, double value) {
  g_samples[figure].push_back(value);
  state.SetIterationTime(value / 1e3);
}

// The chat screen pushed onto a navigation stack of its own.
struct OpenChat {
  std::shared_ptr<UINavigationController> navigation;
  std::shared_ptr<ChatViewController> screen;

  void open(Session& s) {
    screen = std::make_shared<ChatViewController>(s.store, s.OpenConversation(), std::nullopt);
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    s.driver.show(navigation);
    navigation->pushViewController(screen, false);
  }
  // The message of |uid| on a cell on screen.
  bool shows(int64_t uid) const {
    for (const auto& cell : screen->tableView()->visibleCells()) {
      auto* row = dynamic_cast<QuorvelMessageCell*>(cell.get());
      if (row != nullptr && row->configuredMessage && row->configuredMessage->messageUid == uid) {
        return true;
      }
    }
    return false;
  }
  bool showsAnyMessage() const {
    for (const auto& cell : screen->tableView()->visibleCells()) {
      if (dynamic_cast<QuorvelMessageCell*>(cell.get()) != nullptr) return true;
    }
    return false;
  }
  void close(Session& s) {
    s.driver.show(std::make_shared<UIViewController>());
    screen.reset();
    navigation.reset();
    s.driver.pump();
  }
};

// Log in with everything stored, to the first painted conversation list.
void BM_LogIn_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  for (auto _ : state) {
    if (!s.LogOut() || !s.RequestCode()) {
      state.SkipWithError("no fresh login");
      break;
    }
    s.ShowLogIn();
    const auto start = std::chrono::steady_clock::now();
    if (!s.TapLogIn() || !s.AwaitList(1)) {
      state.SkipWithError("the client did not log in");
      break;
    }
    s.driver.paintFrame();
    Record(state, "login", Seconds(start) * 1e3);
    if (!s.AwaitConnected()) {
      state.SkipWithError("the client did not connect");
      break;
    }
  }
}
BENCHMARK(BM_LogIn_Screens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogIn_BareQt(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!g_peer->open(g_session->path, g_session->key)) {
      state.SkipWithError("the bare program could not open the file");
      break;
    }
    g_peer->showConversationList();
    g_peer->paint();
    Record(state, "login-bare", Seconds(start) * 1e3);
    g_peer->hide();
  }
}
BENCHMARK(BM_LogIn_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The shell's conversation list scrolled top to bottom, a screen a step.
void BM_ScrollList_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  if (!s.AwaitList(kConversations)) {
    state.SkipWithError("the list does not show the stored rows");
    return;
  }
  auto table = s.ListTable();
  for (auto _ : state) {
    s.driver.scrollTo(ConversationViewController::kTableIdentifier, 0);
    s.driver.paintFrame();
    int steps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const double step = table->bounds().height;
      const double end = table->contentSize().height - step;
      const double y = table->contentOffset().y;
      if (y >= end - 0.5) break;
      s.driver.scrollTo(ConversationViewController::kTableIdentifier, std::min(end, y + step));
      s.driver.paintFrame();
      ++steps;
    }
    if (steps == 0) {
      state.SkipWithError("the list did not scroll");
      break;
    }
    Record(state, "scroll", Seconds(start) * 1e3 / steps);
    state.counters["steps"] = steps;
  }
}
BENCHMARK(BM_ScrollList_Screens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollList_BareQt(benchmark::State& state) {
  if (!Ready(state)) return;
  g_peer->showConversationList();
  for (auto _ : state) {
    g_peer->paint();
    int steps = 0;
    const auto start = std::chrono::steady_clock::now();
    while (g_peer->scrollOneScreen()) {
      g_peer->paint();
      ++steps;
    }
    Record(state, "scroll-bare", Seconds(start) * 1e3 / std::max(steps, 1));
    state.counters["steps"] = steps;
    g_peer->showConversationList();
  }
  g_peer->hide();
}
BENCHMARK(BM_ScrollList_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The session store's reload of the open conversation and the list, as a
// person's next reload finds the store: after one stored message in the open
// conversation, or after a profile change (every peer and group renamed, as a
// pull of their profiles writes them) that retitles every row. The bare
// program reads the list after the same change.
enum class ReloadAfter { kStoredMessage, kProfileChange };

void ChangeBeforeReload(Session& s, ReloadAfter change, int round) {
  if (change == ReloadAfter::kStoredMessage) {
    s.clockMillis += 1000;
    s.StoreText(0, kOpenPeer, s.clockMillis);
    MessageDB::Instance()->UpdateConversationTimestamp(0, kOpenPeer, 0, s.clockMillis);
  } else {
    s.RenameEveryone(round);
  }
}

void BM_Reload_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  const auto change = static_cast<ReloadAfter>(state.range(0));
  const char* figure = change == ReloadAfter::kStoredMessage ? "reload-message" : "reload-profile";
  const QuorvelConversationItem open = s.OpenConversation();
  s.store->loadMessages(open, std::nullopt, false, false);
  int round = 0;
  for (auto _ : state) {
    ChangeBeforeReload(s, change, ++round);
    const auto start = std::chrono::steady_clock::now();
    s.store->loadMessages(open, std::nullopt, false, false);
    Record(state, figure, Seconds(start) * 1e3);
    const auto& rows = s.store->conversations.get();
    if (rows.size() < static_cast<size_t>(kConversations)) {
      state.SkipWithError("the reload lost rows");
      break;
    }
    if (change == ReloadAfter::kProfileChange &&
        std::none_of(rows.begin(), rows.end(), [&](const QuorvelConversationItem& row) {
          return row.title == Session::RenamedTitle(1, round);
        })) {
      state.SkipWithError("the reload did not retitle the rows");
      break;
    }
  }
}
BENCHMARK(BM_Reload_Screens)
    ->Arg(static_cast<int>(ReloadAfter::kStoredMessage))
    ->Arg(static_cast<int>(ReloadAfter::kProfileChange))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_Reload_BareSQL(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  const auto change = static_cast<ReloadAfter>(state.range(0));
  const char* figure =
      change == ReloadAfter::kStoredMessage ? "reload-message-bare" : "reload-profile-bare";
  int round = 1000;
  for (auto _ : state) {
    ChangeBeforeReload(s, change, ++round);
    const auto start = std::chrono::steady_clock::now();
    std::vector<quorvel_bench::BareConversationRow> rows = g_peer->readConversations();
    benchmark::DoNotOptimize(rows);
    Record(state, figure, Seconds(start) * 1e3);
  }
}
BENCHMARK(BM_Reload_BareSQL)
    ->Arg(static_cast<int>(ReloadAfter::kStoredMessage))
    ->Arg(static_cast<int>(ReloadAfter::kProfileChange))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Open the 10,000-message conversation to its first painted frame; the
// resident memory with it open, above the signed-in app without it.
void BM_OpenConversation_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  s.driver.show(std::make_shared<UIViewController>());
  for (auto _ : state) {
    const double before = ResidentMiB();
    OpenChat chat;
    const auto start = std::chrono::steady_clock::now();
    chat.open(s);
    s.driver.advance(ChatViewController::kRenderDelaySeconds);
    if (!chat.showsAnyMessage()) {
      state.SkipWithError("the conversation shows no message");
      break;
    }
    s.driver.paintFrame();
    Record(state, "open", Seconds(start) * 1e3);
    g_samples["memory"].push_back(ResidentMiB() - before);
    chat.close(s);
  }
}
BENCHMARK(BM_OpenConversation_Screens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_OpenConversation_BareQt(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    const double before = ResidentMiB();
    const auto start = std::chrono::steady_clock::now();
    g_peer->showConversation(0, kOpenPeer);
    g_peer->paint();
    Record(state, "open-bare", Seconds(start) * 1e3);
    g_samples["memory-bare"].push_back(ResidentMiB() - before);
    if (g_peer->rowCount() < kOpenMessages) {
      state.SkipWithError("the bare list lacks rows");
      break;
    }
    g_peer->hide();
  }
}
BENCHMARK(BM_OpenConversation_BareQt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 100 messages arriving one by one into the open conversation: from the
// core's report of the stored message to the painted frame that shows it.
void BM_Arrivals_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  OpenChat chat;
  chat.open(s);
  s.driver.advance(0.2);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kArrivals; ++i) {
      s.clockMillis += 1000;
      TMessage m = s.StoreText(0, kOpenPeer, s.clockMillis);
      const auto start = std::chrono::steady_clock::now();
      core::stn::StnCallBack::Instance()->NotifyReceiveMessages({m}, false);
      // The report reaches the main queue at once: its render's delay is
      // moved through on the virtual clock, as the open figure does, with no
      // real wait for threads that take no part.
      s.driver.advance(ChatViewController::kRenderDelaySeconds);
      if (!chat.shows(m.messageUid) && !s.PumpUntil([&] { return chat.shows(m.messageUid); }, 10)) {
        state.SkipWithError("an arrival did not show");
        break;
      }
      s.driver.paintFrame();
      total += Seconds(start);
    }
    Record(state, "arrival", total * 1e3 / kArrivals);
  }
  chat.close(s);
}
BENCHMARK(BM_Arrivals_Screens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Arrivals_BareQt(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  g_peer->showConversation(0, kOpenPeer);
  g_peer->paint();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kArrivals; ++i) {
      s.clockMillis += 1000;
      TMessage m = s.StoreText(0, kOpenPeer, s.clockMillis);
      const auto start = std::chrono::steady_clock::now();
      g_peer->appendMessage(m.messageUid);
      g_peer->paint();
      total += Seconds(start);
    }
    Record(state, "arrival-bare", total * 1e3 / kArrivals);
  }
  g_peer->hide();
}
BENCHMARK(BM_Arrivals_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 200 characters typed into the composer, a painted frame after each. As
// the bare text edit's frame is the text edit, the screen's frame is its
// text view (and what lies beneath it), not the whole window with the
// message list, which a keystroke leaves as it is; whatever else a keystroke
// changes, the toolkit paints as it runs its events.
void BM_Typing_Screens(benchmark::State& state) {
  if (!Ready(state)) return;
  Session& s = *g_session;
  OpenChat chat;
  chat.open(s);
  s.driver.advance(0.2);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kKeystrokes; ++i) {
      if (!s.driver.typeText("messageComposer", std::string(1, static_cast<char>('a' + i % 26)))) {
        state.SkipWithError("the composer takes no text");
        break;
      }
      // A person's keystrokes are about 0.1 s apart.
      s.driver.advance(0.1);
      s.driver.paintFrame("messageComposer");
    }
    Record(state, "typing", Seconds(start) * 1e3 / kKeystrokes);
    while (s.driver.text("messageComposer").size() > 0) s.driver.deleteBackward("messageComposer");
  }
  chat.close(s);
}
BENCHMARK(BM_Typing_Screens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Typing_BareQt(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    g_peer->showTextEdit();
    g_peer->paint();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kKeystrokes; ++i) {
      g_peer->typeCharacter(static_cast<char>('a' + i % 26));
      g_peer->paint();
    }
    Record(state, "typing-bare", Seconds(start) * 1e3 / kKeystrokes);
  }
  g_peer->hide();
}
BENCHMARK(BM_Typing_BareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

struct Row {
  const char* figure;
  const char* unit;
  const char* app;
  const char* bare;
  double target;
};

void PrintFigures() {
  const Row rows[] = {
      {"open 10,000-message conversation to first painted frame", "ms", "open", "open-bare", 3},
      {"scroll 2,000-conversation list, one screen a step", "ms/step", "scroll", "scroll-bare", 2},
      {"100 arrivals into the open conversation, store change to frame", "ms/message", "arrival",
       "arrival-bare", 3},
      {"200 characters typed into the composer", "ms/keystroke", "typing", "typing-bare", 2},
      {"resident memory with the 10,000-message conversation open", "MiB", "memory", "memory-bare",
       2},
      {"log in with 2,000 conversations / 100,000 messages to first painted list", "ms", "login",
       "login-bare", 3},
      {"reload of conversations (store, bridge, list) after one stored message", "ms",
       "reload-message", "reload-message-bare", 1.2},
      {"reload of conversations (store, bridge, list) after a profile change retitling all", "ms",
       "reload-profile", "reload-profile-bare", 1.2},
  };
  printf("\n== figures (medians; ratio screens/bare Qt against its target)\n");
  for (const Row& r : rows) {
    const double app = Median(g_samples[r.app]);
    const double bare = Median(g_samples[r.bare]);
    const double ratio = bare > 0 ? app / bare : 0;
    printf("%-76s screens %9.3f %-12s bare %9.3f  ratio %6.2f  target %.1f  %s\n", r.figure, app,
           r.unit, bare, ratio, r.target, ratio > 0 && ratio <= r.target ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Benchmarks run in the order they are listed: the first logs in again.
  auto session = std::make_unique<Session>();
  if (session->Start()) {
    g_session = session.get();
  } else {
    fprintf(stderr, "screens_bench: %s\n", session->error().c_str());
  }
  BareListPeer peer(kWidth, kHeight);
  if (g_session != nullptr && !peer.open(g_session->path, g_session->key)) {
    fprintf(stderr, "screens_bench: the bare program could not open the store's file\n");
    g_session = nullptr;
  }
  g_peer = &peer;
  benchmark::RunSpecifiedBenchmarks();
  PrintFigures();
  peer.hide();
  peer.close();
  g_session = nullptr;
  session.reset();
  return 0;
}
