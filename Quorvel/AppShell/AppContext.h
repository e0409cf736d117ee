// The app's one context for the life of the process: the session store and
// the settings; and where the App API base address of the environment comes
// from.
#ifndef QUORVEL_APPSHELL_APPCONTEXT_H_
#define QUORVEL_APPSHELL_APPCONTEXT_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppSettings.h"

class QuorvelSessionStore;

class AppContext {
 public:
  static constexpr char kEnvironmentKey[] = "QUORVEL_API_BASE_URL";
  static constexpr char kBundleKey[] = "QuorvelAPIBaseURL";

  // The launch environment's address, else the bundle's, else empty. A blank
  // value or one holding an unexpanded "$(" is skipped, and so is one that is
  // not an https address or an http address of this machine's loopback.
  static std::string apiBaseURLString();

  // The trimmed candidate when it is usable; none otherwise.
  static std::optional<std::string> usableBaseURL(const std::optional<std::string>& candidate);

  // The process's context, made on first use with a new session store on
  // the process's services and AppSettings::shared(). The store sits above
  // this library, so the app program's library (Quorvel/App) makes it.
  static AppContext& shared();

  // |settings| must outlive the context.
  AppContext(std::shared_ptr<QuorvelSessionStore> store, AppSettings& settings)
      : store_(std::move(store)), settings_(settings) {}

  const std::shared_ptr<QuorvelSessionStore>& store() const { return store_; }
  AppSettings& settings() const { return settings_; }

 private:
  std::shared_ptr<QuorvelSessionStore> store_;
  AppSettings& settings_;
};

#endif  // QUORVEL_APPSHELL_APPCONTEXT_H_
