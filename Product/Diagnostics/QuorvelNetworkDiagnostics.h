// The app's network diagnosis: a failed operation's address gets, at most once
// a minute and never while another diagnosis runs, a run of the core's active
// checks, whose results become one JSON report file in the diagnostics folder.
#ifndef PRODUCT_DIAGNOSTICS_QUORVELNETWORKDIAGNOSTICS_H_
#define PRODUCT_DIAGNOSTICS_QUORVELNETWORKDIAGNOSTICS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/sdt/sdt.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/worker_queue.h"
#include "platform/network/path_monitor.h"

inline constexpr char kQuorvelNetworkDiagnosticReportReadyNotification[] =
    "QuorvelNetworkDiagnosticReportReadyNotification";

class QuorvelNetworkDiagnostics {
 public:
  using StartCheck = std::function<uint64_t(const core::sdt::CheckTargetList& longlink,
                                            const core::sdt::CheckTargetList& shortlink, int mode,
                                            int timeout, const core::sdt::CheckOptions& options)>;

  // What the service runs on; every empty field takes the real one.
  struct Environment {
    platform::dispatch::Clock* clock = nullptr;
    std::function<std::unique_ptr<platform::network::PathMonitor>()> make_path_monitor;
    std::string report_directory;  // Application Support/Quorvel/Diagnostics
    StartCheck start_check;        // core::sdt::StartActiveCheck
  };

  static constexpr int kBudgetMs = 10000;
  // How long past its budget a run may stay silent before its diagnosis is
  // given up, so that one lost run does not block every later capture.
  static constexpr int kActiveMarginMs = 5000;
  static constexpr int kMaxReports = 20;

  // The one instance of the process, made on first use.
  static std::shared_ptr<QuorvelNetworkDiagnostics> sharedDiagnostics();
  // An instance of its own (tests); it also installs the core's result hook.
  static std::shared_ptr<QuorvelNetworkDiagnostics> Create(Environment environment);

  ~QuorvelNetworkDiagnostics();

  QuorvelNetworkDiagnostics(const QuorvelNetworkDiagnostics&) = delete;
  QuorvelNetworkDiagnostics& operator=(const QuorvelNetworkDiagnostics&) = delete;

  // Entry points for a failed operation; they never fail towards the caller.
  void captureFailureWithReason(const std::string& reason, const std::string& targetURL,
                                const std::string& errorMessage);
  void captureFailureWithReason(const std::string& reason, const std::string& host,
                                unsigned long port, const std::string& errorMessage);

  // The results of run |run_id|, on the core's worker thread.
  void handleCoreNetCheckResults(const core::sdt::CheckResultList& results, uint64_t run_id);

  // The report as compact JSON with sorted keys ("" when it cannot be made).
  std::string jsonForChecks(const nlohmann::json& checks, const std::string& requestID,
                            const std::string& reason);
  void persistReportJSON(const std::string& json, const std::string& requestID,
                         const std::string& reason);
  std::string diagnosticReportDirectoryURL();
  // Keeps the newest 20 reports of at most 7 days; other files stay.
  void pruneReportsInDirectory(const std::string& directory);

  // Returns once every task queued so far on the state queue has run (tests).
  void WaitUntilIdle();
  // Whether a diagnosis is under way, read on the state queue.
  bool diagnosing();
  // The lower-cased "host:port" key and the port of a target URL, as a capture
  // takes them; nothing without a host.
  struct Target {
    std::string scheme;
    std::string host;
    unsigned long port = 0;
    std::string key;
  };
  static std::optional<Target> ParseTarget(const std::string& url);

 private:
  explicit QuorvelNetworkDiagnostics(Environment environment);
  void initPrivate(const std::shared_ptr<QuorvelNetworkDiagnostics>& self);
  void startNetworkMonitor();
  void OnPath(const platform::network::NetworkPath& path);
  void StartDiagnosis(const Target& target, const std::string& reason,
                      const std::string& errorMessage);
  void FinishDiagnosis(const nlohmann::json& checks);
  void ClearActive();

  Environment env_;
  platform::dispatch::Clock& clock_;
  std::unique_ptr<platform::network::PathMonitor> pathMonitor_;
  // Everything below is used only on the state queue.
  std::string networkType_ = "unknown";
  std::string networkDetail_ = "status=unknown";
  std::map<std::string, platform::dispatch::TimePoint> lastCaptureDates_;
  std::string activeRequestID_;
  uint64_t activeRunID_ = 0;
  std::string activeReason_;
  std::string activeErrorMessage_;
  std::string activeTargetScheme_;
  std::string activeTargetHost_;
  unsigned long activeTargetPort_ = 0;
  std::unique_ptr<platform::dispatch::WorkerQueue> stateQueue_;
};

#endif  // PRODUCT_DIAGNOSTICS_QUORVELNETWORKDIAGNOSTICS_H_
