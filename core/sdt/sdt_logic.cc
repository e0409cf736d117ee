/*
 * Owns the one engine of the process and routes check requests to it and results back. Static
 * initialisation connects onCreate and onDestroy to the core's events, and these make and drop the
 * engine through the Singleton. StartActiveCheck only borrows an engine that is already there and
 * never makes one. Results travel the other way, through DeliverCheckResults to whichever hook is
 * installed at that moment. Engine, hook and HTTP path each have a mutex of their own.
 */
#include "core/sdt/sdt_logic.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/baseevent/baseevent.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/sdt_core.h"

namespace core::sdt {
namespace {

constexpr char kTag[] = "core::sdt";

struct Holder {
  Mutex mutex{false};
  std::shared_ptr<SdtCore> engine;
  SdtCore::Singleton::Announcement before_creation;
  SdtCore::Singleton::EngineAnnouncement after_creation;
  SdtCore::Singleton::EngineAnnouncement before_release;
  SdtCore::Singleton::Announcement after_release;
};

Holder& GetHolder() {
  // Allocated on first use and never freed, so the holder stays usable even while other statics
  // are being destroyed.
  static auto* holder = new Holder;
  return *holder;
}

struct HookSlot {
  std::mutex mutex;
  CheckResultsHook hook;
};

HookSlot& GetHookSlot() {
  static auto* slot = new HookSlot;
  return *slot;
}

struct HttpPath {
  std::mutex mutex;
  std::string path;
};

HttpPath& GetHttpPath() {
  static auto* path = new HttpPath;
  return *path;
}

void DeliverNothing(uint64_t, const CheckResultList&) {}

bool Register() {
  using boost::signals2::at_back;
  core::baseevent::GetSignalOnCreate().connect(&onCreate, at_back);
  // Before the handlers without a group, the transport's among them.
  core::baseevent::GetSignalOnDestroy().connect(5, &onDestroy);
  // Whoever installs the next hook gets DeliverNothing back as the previous one.
  SetDeliverCheckResults(&DeliverNothing);
  return true;
}

[[maybe_unused]] const bool g_registered = Register();

}  // namespace

// Both creation signals fire with the holder's mutex held. The engine is stored only after
// after_creation returns, so handlers get it as their argument.
std::shared_ptr<SdtCore> SdtCore::Singleton::Instance() {
  Holder& holder = GetHolder();
  ScopedLock lock(holder.mutex);
  if (!holder.engine) {
    holder.before_creation();
    // Deleted through its virtual destructor wherever the last reference goes.
    std::shared_ptr<SdtCore> engine(new SdtCore());
    holder.after_creation(engine);
    holder.engine = std::move(engine);
  }
  return holder.engine;
}

std::shared_ptr<SdtCore> SdtCore::Singleton::Current() {
  Holder& holder = GetHolder();
  ScopedLock lock(holder.mutex);
  return holder.engine;
}

void SdtCore::Singleton::Release() {
  std::shared_ptr<SdtCore> dropped;
  {
    Holder& holder = GetHolder();
    ScopedLock lock(holder.mutex);
    if (!holder.engine) return;
    holder.before_release(holder.engine);
    // The move leaves the holder empty: a second Release returns early and announces nothing. When
    // after_release fires, |dropped| still keeps the engine alive.
    dropped = std::move(holder.engine);
    holder.after_release();
  }
  // Outside the lock: destroying the engine waits for its worker.
}

SdtCore::Singleton::Announcement& SdtCore::Singleton::SignalBeforeCreation() {
  return GetHolder().before_creation;
}

SdtCore::Singleton::EngineAnnouncement& SdtCore::Singleton::SignalAfterCreation() {
  return GetHolder().after_creation;
}

SdtCore::Singleton::EngineAnnouncement& SdtCore::Singleton::SignalBeforeRelease() {
  return GetHolder().before_release;
}

SdtCore::Singleton::Announcement& SdtCore::Singleton::SignalAfterRelease() {
  return GetHolder().after_release;
}

uint64_t StartActiveCheck(const CheckTargetList& longlink_check_items,
                          const CheckTargetList& shortlink_check_items, int mode, int timeout) {
  CheckOptions options;
  // Copied once per request, so a later SetHttpCheckPath leaves these options unchanged.
  options.http_check_path = HttpCheckPath();
  return StartActiveCheck(longlink_check_items, shortlink_check_items, mode, timeout, options);
}

uint64_t StartActiveCheck(const CheckTargetList& longlink_check_items,
                          const CheckTargetList& shortlink_check_items, int mode, int timeout,
                          const CheckOptions& options) {
  // This reference keeps the engine alive through StartCheck, even if Release runs on another
  // thread meanwhile.
  std::shared_ptr<SdtCore> engine = SdtCore::Singleton::Current();
  if (!engine) {
    qwarn(kTag) << "sdt uncreate";
    return 0;
  }
  return engine->StartCheck(longlink_check_items, shortlink_check_items, mode, timeout, options);
}

void SetHttpCheckPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(GetHttpPath().mutex);
  GetHttpPath().path = path;
}

std::string HttpCheckPath() {
  std::lock_guard<std::mutex> lock(GetHttpPath().mutex);
  return GetHttpPath().path;
}

CheckResultsHook SetDeliverCheckResults(CheckResultsHook hook) {
  HookSlot& slot = GetHookSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // After the swap the parameter holds the previous hook, which is what gets returned.
  std::swap(slot.hook, hook);
  return hook;
}

void DeliverCheckResults(uint64_t run_id, const CheckResultList& results) {
  CheckResultsHook hook;
  {
    HookSlot& slot = GetHookSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Copied so that the call happens without the lock: a hook may itself install another one
    // without deadlock. A replaced hook can therefore still be running after
    // SetDeliverCheckResults has returned.
    hook = slot.hook;
  }
  if (hook) hook(run_id, results);
}

void onCreate() {
  qinfo(kTag) << "sdt oncreate";
  SdtCore::Singleton::Instance();
}

void onDestroy() {
  qinfo(kTag) << "sdt onDestroy";
  SdtCore::Singleton::Release();
}

}  // namespace core::sdt
