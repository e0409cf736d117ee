// The active-check engine: one run at a time, its checkers one after another
// on a worker thread of its own, the results of every run handed to the
// result hook once.
#ifndef CORE_SDT_SRC_SDT_CORE_H_
#define CORE_SDT_SRC_SDT_CORE_H_

#include <atomic>
#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/sdt/sdt.h"
#include "core/sdt/src/activecheck/basechecker.h"

namespace core::sdt {

class SdtCore {
 public:
  // The process-wide engine, made on the core's create event and dropped on
  // its destroy event.
  class Singleton {
   public:
    using Announcement = boost::signals2::signal<void()>;
    using EngineAnnouncement = boost::signals2::signal<void(std::shared_ptr<SdtCore>)>;

    static std::shared_ptr<SdtCore> Instance();
    // The current engine or none; never makes one.
    static std::shared_ptr<SdtCore> Current();
    static void Release();

    // Fired by Instance when it makes an engine, before and after (with the
    // new one), and by Release when there is one to drop, before (with it)
    // and after. Each fires under the holder's lock: a slot must not call
    // Instance, Current or Release.
    static Announcement& SignalBeforeCreation();
    static EngineAnnouncement& SignalAfterCreation();
    static EngineAnnouncement& SignalBeforeRelease();
    static Announcement& SignalAfterRelease();
  };

  SdtCore();
  // Lets a running run finish its current checker, deliver and reset.
  virtual ~SdtCore();

  SdtCore(const SdtCore&) = delete;
  SdtCore& operator=(const SdtCore&) = delete;

  // The id of the accepted run (its results carry it), or 0 when a run is
  // already under way and the request is dropped.
  uint64_t StartCheck(const CheckTargetList& longlink, const CheckTargetList& shortlink, int mode,
                      int timeout, const CheckOptions& options = CheckOptions());
  void CancelAndWait();

 private:
  void __InitCheckReq(const CheckTargetList& longlink, const CheckTargetList& shortlink, int mode,
                      int timeout, const CheckOptions& options);
  void __RunOn();
  void __DumpCheckResult();
  void __Reset();

  Thread thread_;
  std::vector<std::unique_ptr<BaseChecker>> check_list_;
  CheckRequest check_request_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> is_checking_{false};
  Mutex checking_mutex_;
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_SDT_CORE_H_
