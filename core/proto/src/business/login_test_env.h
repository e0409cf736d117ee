// For the login and route tests: a fresh app folder with a fake app callback
// (device "device-1", account "alice"), the built-in key set, the module state
// and the hub as at process start, and tokens made with the IM test server's
// own cipher.
#ifndef CORE_PROTO_SRC_BUSINESS_LOGIN_TEST_ENV_H_
#define CORE_PROTO_SRC_BUSINESS_LOGIN_TEST_ENV_H_

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_internal.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/identify_exchange.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/im_server/im_cipher.h"
#include "tests/support/temp_dir.h"

namespace core::stn::testing {

inline const std::string kBuiltinKey = "test-builtin-016";

// A login token of |plaintext|, as the App API wraps it.
inline std::string TokenOf(const std::string& plaintext, int64_t at = std::time(nullptr)) {
  return qtest::im::Base64Encode(qtest::im::Encrypt(kBuiltinKey, plaintext, at));
}

// Records every status the hub reports.
class StatusRecorder : public ConnectionStatusCallback {
 public:
  void onConnectionStatusChanged(int status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back(status);
  }
  std::vector<int> statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> statuses_;
};

// What the hub and the module state hold at process start.
inline void ResetProtocolState() {
  BusinessState::Instance().Reset();
  StnCallBack* hub = StnCallBack::Instance();
  hub->SetAuthed(false);
  hub->SetIdentifyRefused(false);
  hub->ReleaseRouteFailureStatus();
  hub->ResetSyncState(SyncHeads());
  hub->SetConnectionStatusCallback(nullptr);
  hub->SetConnectionStatus(kConnectionStatusLogout);
  IdentifyExchange::Instance().SetClock({});
  IdentifyExchange::Instance().SetPulls({});
}

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qtest::TempDir>("login");
    ASSERT_FALSE(dir_->path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(dir_->path());
    ASSERT_TRUE(app_->SetAccount("alice"));
    app_->SetDeviceInfo(qtest::FakeDeviceInfo("device-1"));
    core::app::internal::ResetDeviceCacheForTesting();
    // The short link's encoded device id is kept per process; a test with a
    // device of its own must not send the one before.
    core::proto::internal::ResetEncodedIdentityForTesting();
    app_->Install();
    core::proto::ClearPayloadKeys();
    core::proto::SetBuiltinPayloadKey(kBuiltinKey);
    DB2::Instance()->closeDB();
    DB2::Instance()->setNewDatabase(false);
    ResetProtocolState();
    StnCallBack::Instance()->SetConnectionStatusCallback(&statuses_);
  }
  void TearDown() override {
    StnCallBack::Instance()->SetConnectionStatusCallback(nullptr);
    DB2::Instance()->closeDB();
    ResetProtocolState();
    core::proto::ClearPayloadKeys();
    app_.reset();
    core::app::internal::ResetDeviceCacheForTesting();
    core::proto::internal::ResetEncodedIdentityForTesting();
  }

  std::unique_ptr<qtest::TempDir> dir_;
  std::unique_ptr<qtest::FakeAppCallback> app_;
  StatusRecorder statuses_;
};

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_BUSINESS_LOGIN_TEST_ENV_H_
