// Remembers, per network, which server IP/port pairs failed and which worked,
// drops pairs that failed repeatedly a short while ago and orders the other
// connection candidates. The history lives in memory and in
// "<app file path>/host/ipportrecords2.xml", read once at construction and
// written on ClearCache (InitHistory2BannedList with saving) and destruction.
#ifndef CORE_STN_SRC_SIMPLE_IPPORT_SORT_H_
#define CORE_STN_SRC_SIMPLE_IPPORT_SORT_H_

#include <tinyxml2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/comm/thread/mutex.h"
#include "core/stn/src/ipport_item.h"

namespace core::stn {

class SimpleIPPortSort {
 public:
  // What the history reads of the world; an empty member takes the process's
  // own source.
  struct Environment {
    // Folder of the history file; empty keeps the history in memory only.
    std::string folder;
    // Network key and type (GetNetworkKey).
    std::function<int(std::string& key)> network_key;
    // Monotonic milliseconds (TickCount values).
    std::function<int64_t()> tick_ms;
    // Wall-clock seconds since 1970.
    std::function<int64_t()> now_seconds;
  };

  static constexpr char kFolderName[] = "host";
  static constexpr char kFileName[] = "ipportrecords2.xml";
  static constexpr int64_t kRecordLifeSeconds = 86400;
  static constexpr int64_t kRateLimitMs = 10000;
  static constexpr int64_t kBanMs = 360000;
  static constexpr int kBanFailures = 3;

  // The process's own history, in the app file path's "host" folder.
  SimpleIPPortSort();
  explicit SimpleIPPortSort(Environment environment);

  // The app file path + "/host"; empty while the application names no path.
  static std::string DefaultFolder();
  ~SimpleIPPortSort();

  SimpleIPPortSort(const SimpleIPPortSort&) = delete;
  SimpleIPPortSort& operator=(const SimpleIPPortSort&) = delete;

  // Reloads the current network's records (writing the file first when
  // |save_xml| is set).
  void InitHistory2BannedList(bool save_xml);
  void RecordResult(const std::string& ip, uint16_t port, bool success);
  // Drops banned candidates, orders the rest and keeps at most |count|.
  void FilterAndSort(std::vector<IPPortItem>& items, int count);
  // Forgets every in-memory record of |ip|, whatever its port.
  void RemoveRecords(const std::string& ip);

  // One pair's history on the current network: bit 0 the newest result,
  // 1 = failure. Stamps are TickCount milliseconds, 0 = none in this process.
  struct BanRecord {
    std::string ip;
    uint16_t port = 0;
    uint8_t records = 0;
    int64_t last_fail_time = 0;
    int64_t last_suc_time = 0;
  };
  std::vector<BanRecord> BanRecords();

  // The eight in-memory bits summarising a 64-bit file history: bit 7 - k is
  // set when byte k of |history| is not zero.
  static uint8_t FoldHistory(int64_t history);

  const std::string& FilePath() const { return path_; }

 private:
  void __LoadFile();
  void __SaveFile();
  void __DropExpiredRecords();
  bool __IsFailureBanned(const IPPortItem& item, int64_t now) const;
  void __FilterbyBanned(std::vector<IPPortItem>& items);
  void __SortbyBanned(std::vector<IPPortItem>& items);
  std::vector<BanRecord>::iterator FindRecord(const std::string& ip, uint16_t port);
  std::vector<BanRecord>::const_iterator FindRecord(const std::string& ip, uint16_t port) const;
  // Under mutex_: whether a result for |ip|:|port| now would fall within the
  // rate limit of the last one of its kind.
  bool __RateLimited(const std::string& ip, uint16_t port, bool success, int64_t now);
  tinyxml2::XMLElement* FindXmlRecord(const std::string& netinfo);

  Environment env_;
  std::string path_;
  tinyxml2::XMLDocument recordsxml_;
  Mutex mutex_;
  std::vector<BanRecord> _ban_fail_list_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SIMPLE_IPPORT_SORT_H_
