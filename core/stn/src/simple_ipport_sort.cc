/*
 * Orders candidate server addresses by how they have behaved and drops those that failed too often
 * lately. Results are kept twice: a list with eight results per address and port, used for banning
 * and sorting, and an XML document with up to sixty-four, grouped by network key. RecordResult
 * updates both, InitHistory2BannedList rebuilds the list from the document for the present
 * network, and FilterAndSort reads the list. One mutex guards both, and the private helpers expect
 * it to be held. The document is written to disk only on destruction or when
 * InitHistory2BannedList is told to save.
 */
#include "core/stn/src/simple_ipport_sort.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <boost/filesystem.hpp>
#include <deque>
#include <random>

#include "core/app/app.h"
#include "core/comm/thread/lock.h"
#include "core/comm/tickcount.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/network_key.h"

namespace core::stn {

namespace {

constexpr char kSimpleIpportSortTag[] = "core::stn";

constexpr char kRecord[] = "record";
constexpr char kItem[] = "item";
constexpr char kNetInfo[] = "netinfo";
constexpr char kTime[] = "time";
constexpr char kIP[] = "ip";
constexpr char kPort[] = "port";
constexpr char kHistoryResult[] = "historyresult";

// Record times are stored in the file and compared in later runs, so they need the wall clock
// rather than a tick count.
int64_t WallSeconds() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec;
}

// Fills in only the functions left empty, so a caller can replace one and keep the rest, and the
// members can call them without a check.
SimpleIPPortSort::Environment SortEnvironmentWithDefaults(SimpleIPPortSort::Environment env) {
  if (!env.network_key) env.network_key = [](std::string& key) { return GetNetworkKey(key); };
  if (!env.tick_ms) env.tick_ms = [] { return TickCount::Now(); };
  if (!env.now_seconds) env.now_seconds = WallSeconds;
  return env;
}

// tinyxml2 returns null for a missing attribute, and comparing a std::string with a null pointer
// is undefined.
const char* AttributeOrEmpty(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value ? value : "";
}

}  // namespace

std::string SimpleIPPortSort::DefaultFolder() {
  std::string app_path = core::app::GetAppFilePath();
  return app_path.empty() ? std::string() : app_path + "/" + kFolderName;
}

SimpleIPPortSort::SimpleIPPortSort() : SimpleIPPortSort(Environment{DefaultFolder(), {}, {}, {}}) {}

SimpleIPPortSort::SimpleIPPortSort(Environment environment)
    : env_(SortEnvironmentWithDefaults(std::move(environment))),
      recordsxml_(true, tinyxml2::PRESERVE_WHITESPACE) {
  // Without a folder the history stays in memory: an empty application path
  // must not turn into a folder at the root of the file system.
  if (!env_.folder.empty()) {
    path_ = env_.folder + "/" + kFileName;
    // The error_code overloads report failure without throwing. If the folder cannot be made, a
    // later save gives up at mkstemp and the history stays in memory.
    boost::system::error_code ec;
    boost::filesystem::file_status status = boost::filesystem::status(env_.folder, ec);
    if (ec || status.type() == boost::filesystem::file_not_found) {
      boost::filesystem::create_directory(env_.folder, ec);
    }
  }
  {
    ScopedLock lock(mutex_);
    __LoadFile();
  }
  // Stands outside the locked block because it takes mutex_ itself.
  InitHistory2BannedList(false);
}

SimpleIPPortSort::~SimpleIPPortSort() {
  ScopedLock lock(mutex_);
  __SaveFile();
}

// Squeezes sixty-four results into eight bits: a byte with at least one failure sets one bit, byte
// 0 setting bit 7 and byte 7 setting bit 0. A history of 0x0103 has bytes 0 and 1 non-zero and
// gives 0xC0, so its three failures count as two.
uint8_t SimpleIPPortSort::FoldHistory(int64_t history) {
  uint64_t bits = static_cast<uint64_t>(history);
  uint8_t folded = 0;
  for (int k = 0; k < 8; ++k) {
    if ((bits >> (8 * k)) & 0xff) folded |= static_cast<uint8_t>(1u << (7 - k));
  }
  return folded;
}

void SimpleIPPortSort::InitHistory2BannedList(bool save_xml) {
  ScopedLock lock(mutex_);
  if (save_xml) __SaveFile();
  // Cleared before the network is looked up, so without a network or a record the list ends up
  // empty instead of keeping another network's results.
  _ban_fail_list_.clear();

  std::string netinfo;
  if (env_.network_key(netinfo) == kNoNet) return;
  tinyxml2::XMLElement* record = FindXmlRecord(netinfo);
  if (!record) return;
  qwarn(kSimpleIpportSortTag)
      .TSF("netinfoChr:%_, curr_netinfo.c_str():%_", AttributeOrEmpty(record, kNetInfo), netinfo);

  for (tinyxml2::XMLElement* item = record->FirstChildElement(kItem); item;
       item = item->NextSiblingElement(kItem)) {
    // Items a file from elsewhere leaves without an address or with an
    // impossible port name no server and are skipped.
    const char* ip = item->Attribute(kIP);
    unsigned int port = 0;
    item->QueryUnsignedAttribute(kPort, &port);
    // The range is checked before the cast below, which would turn 65616 into port 80.
    if (!ip || port > 0xffff) continue;
    int64_t history = 0;
    item->QueryInt64Attribute(kHistoryResult, &history);

    // The document holds no times per address, so both stamps keep their initial values.
    BanRecord ban;
    ban.ip = ip;
    ban.port = static_cast<uint16_t>(port);
    ban.records = FoldHistory(history);
    _ban_fail_list_.push_back(ban);
  }
}

bool SimpleIPPortSort::__RateLimited(const std::string& ip, uint16_t port, bool success,
                                     int64_t now) {
  // Successes and failures have separate stamps, so a failure just after a success still counts.
  // An unknown pair is not limited, which lets its first result in.
  auto it = FindRecord(ip, port);
  if (it == _ban_fail_list_.end()) return false;
  return now - (success ? it->last_suc_time : it->last_fail_time) <= kRateLimitMs;
}

void SimpleIPPortSort::RecordResult(const std::string& ip, uint16_t port, bool success) {
  // Every answer of the long link reports here; nearly all fall within the
  // rate limit, which costs less to check than the network key to build.
  // Both refusals change nothing, so which is asked first does not show.
  {
    ScopedLock lock(mutex_);
    if (__RateLimited(ip, port, success, env_.tick_ms())) return;
  }
  std::string netinfo;
  if (env_.network_key(netinfo) == kNoNet) return;

  ScopedLock lock(mutex_);
  // The mutex was free while the network key was built, so another thread may have recorded the
  // same pair meanwhile. The time, the lookup and the limit are therefore all taken again.
  int64_t now = env_.tick_ms();
  auto it = FindRecord(ip, port);
  if (it != _ban_fail_list_.end()) {
    int64_t stamp = success ? it->last_suc_time : it->last_fail_time;
    if (now - stamp <= kRateLimitMs) return;
    // The newest result enters at bit 0 and the cast drops the ninth: 0x81 followed by a success
    // becomes 0x02.
    it->records = static_cast<uint8_t>((it->records << 1) | (success ? 0 : 1));
    (success ? it->last_suc_time : it->last_fail_time) = now;
  } else {
    BanRecord ban;
    ban.ip = ip;
    ban.port = port;
    ban.records = success ? 0 : 1;
    (success ? ban.last_suc_time : ban.last_fail_time) = now;
    _ban_fail_list_.push_back(ban);
  }

  tinyxml2::XMLElement* record = FindXmlRecord(netinfo);
  if (!record) {
    record = recordsxml_.NewElement(kRecord);
    record->SetAttribute(kNetInfo, netinfo.c_str());
    // Set only when the record is created, so its life runs from the first result on that network
    // and later ones do not extend it.
    record->SetAttribute(kTime, env_.now_seconds());
    recordsxml_.InsertEndChild(record);
  }
  tinyxml2::XMLElement* item = record->FirstChildElement(kItem);
  for (; item; item = item->NextSiblingElement(kItem)) {
    unsigned int item_port = 0;
    item->QueryUnsignedAttribute(kPort, &item_port);
    if (ip == AttributeOrEmpty(item, kIP) && item_port == port) break;
  }
  // The loop stops at the matching item, or runs out and leaves null for a pair this network has
  // not seen.
  if (!item) {
    item = recordsxml_.NewElement(kItem);
    item->SetAttribute(kIP, ip.c_str());
    item->SetAttribute(kPort, static_cast<int>(port));
    record->InsertEndChild(item);
  }
  // Stays 0 when the attribute is missing. Failure, success, failure on a new item then store 1, 2
  // and 5.
  int64_t history = 0;
  item->QueryInt64Attribute(kHistoryResult, &history);
  // Shift in unsigned arithmetic: the oldest bits fall off, bit 63 makes it negative.
  uint64_t shifted = (static_cast<uint64_t>(history) << 1) | (success ? 0u : 1u);
  item->SetAttribute(kHistoryResult, static_cast<int64_t>(shifted));
}

void SimpleIPPortSort::FilterAndSort(std::vector<IPPortItem>& items, int count) {
  ScopedLock lock(mutex_);
  // Banned pairs go before the cut, so they take no places within count, and the cut comes after
  // sorting so that it removes the tail of the final order.
  __FilterbyBanned(items);
  __SortbyBanned(items);
  if (count <= 0) {
    items.clear();
  } else if (static_cast<int64_t>(items.size()) > count) {
    items.resize(static_cast<size_t>(count));
  }
}

// Touches only the list. The document keeps the history, and InitHistory2BannedList can bring it
// back.
void SimpleIPPortSort::RemoveRecords(const std::string& ip) {
  ScopedLock lock(mutex_);
  std::erase_if(_ban_fail_list_, [&](const BanRecord& r) { return r.ip == ip; });
}

std::vector<SimpleIPPortSort::BanRecord> SimpleIPPortSort::BanRecords() {
  ScopedLock lock(mutex_);
  return _ban_fail_list_;
}

void SimpleIPPortSort::__LoadFile() {
  if (path_.empty()) return;
  if (recordsxml_.LoadFile(path_.c_str()) != tinyxml2::XML_SUCCESS) {
    // Missing, unreadable or malformed: the history starts empty.
    recordsxml_.Clear();
    return;
  }
  __DropExpiredRecords();
}

void SimpleIPPortSort::__SaveFile() {
  // Runs even without a path, so a history held only in memory is trimmed too.
  __DropExpiredRecords();
  if (path_.empty()) return;
  // Written beside the file and renamed over it, so a crash leaves either the
  // old file or the new one, never a part.
  std::string temp = path_ + ".XXXXXX";
  // mkstemp replaces the six X characters in place, so temp then names the real file. It lies in
  // the same folder, since rename cannot cross file systems.
  int fd = mkstemp(temp.data());
  if (fd < 0) return;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    return;
  }
  bool ok = recordsxml_.SaveFile(file, false) == tinyxml2::XML_SUCCESS;
  // Keeping ok on the right makes each step run even after a failure, so the file is always
  // closed. The fsync comes before the rename, so the final name does not appear ahead of its
  // data. On any failure the old file stays.
  ok = fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (!ok || rename(temp.c_str(), path_.c_str()) != 0) unlink(temp.c_str());
}

void SimpleIPPortSort::__DropExpiredRecords() {
  int64_t now = env_.now_seconds();
  // Collected first and deleted afterwards, because DeleteChild frees the element whose next
  // sibling the loop still needs.
  std::vector<tinyxml2::XMLElement*> expired;
  for (tinyxml2::XMLElement* record = recordsxml_.FirstChildElement(kRecord); record;
       record = record->NextSiblingElement(kRecord)) {
    uint64_t time = 0;
    // A record without a readable time or with one in the future is dropped as well; otherwise a
    // clock once set ahead could keep it far beyond its life.
    if (record->QueryUnsigned64Attribute(kTime, &time) != tinyxml2::XML_SUCCESS ||
        time > static_cast<uint64_t>(now) ||
        now - static_cast<int64_t>(time) >= kRecordLifeSeconds) {
      expired.push_back(record);
    }
  }
  for (tinyxml2::XMLElement* record : expired) recordsxml_.DeleteChild(record);
}

tinyxml2::XMLElement* SimpleIPPortSort::FindXmlRecord(const std::string& netinfo) {
  for (tinyxml2::XMLElement* record = recordsxml_.FirstChildElement(kRecord); record;
       record = record->NextSiblingElement(kRecord)) {
    if (netinfo == AttributeOrEmpty(record, kNetInfo)) return record;
  }
  return nullptr;
}

std::vector<SimpleIPPortSort::BanRecord>::iterator SimpleIPPortSort::FindRecord(
    const std::string& ip, uint16_t port) {
  return std::find_if(_ban_fail_list_.begin(), _ban_fail_list_.end(),
                      [&](const BanRecord& r) { return r.ip == ip && r.port == port; });
}

std::vector<SimpleIPPortSort::BanRecord>::const_iterator SimpleIPPortSort::FindRecord(
    const std::string& ip, uint16_t port) const {
  return std::find_if(_ban_fail_list_.begin(), _ban_fail_list_.end(),
                      [&](const BanRecord& r) { return r.ip == ip && r.port == port; });
}

bool SimpleIPPortSort::__IsFailureBanned(const IPPortItem& item, int64_t now) const {
  auto it = FindRecord(item.str_ip, item.port);
  if (it == _ban_fail_list_.end()) return false;
  // Both must hold: enough failures among the last eight results, in any position, and a recent
  // last one. The ban thus lapses with time even if no success is recorded.
  return std::popcount(it->records) >= kBanFailures && now - it->last_fail_time < kBanMs;
}

void SimpleIPPortSort::__FilterbyBanned(std::vector<IPPortItem>& items) {
  int64_t now = env_.tick_ms();
  std::erase_if(items, [&](const IPPortItem& item) {
    if (!__IsFailureBanned(item, now)) return false;
    qwarn(kSimpleIpportSortTag).TSF("ip:%0, port:%1, is ban!!", item.str_ip, item.port);
    return true;
  });
}

void SimpleIPPortSort::__SortbyBanned(std::vector<IPPortItem>& items) {
  // The shuffle gives pairs without history a random order. The seed does not come from
  // env_.tick_ms, so an injected clock does not fix the result.
  std::mt19937 random(static_cast<uint32_t>(GetTickCountMs()));
  std::shuffle(items.begin(), items.end(), random);

  std::deque<IPPortItem> history;
  std::deque<IPPortItem> fresh;
  for (IPPortItem& item : items) {
    (FindRecord(item.str_ip, item.port) != _ban_fail_list_.end() ? history : fresh)
        .push_back(std::move(item));
  }

  // Fewer failures first; then the older last failure; then the newer last success.
  auto earlier = [this](const IPPortItem& l, const IPPortItem& r) {
    // Dereferenced without a check because history holds only pairs found in the list, and the
    // mutex keeps the list unchanged during the sort.
    const BanRecord& lr = *FindRecord(l.str_ip, l.port);
    const BanRecord& rr = *FindRecord(r.str_ip, r.port);
    int lf = std::popcount(lr.records);
    int rf = std::popcount(rr.records);
    if (lf != rf) return lf < rf;
    if (lr.last_fail_time != rr.last_fail_time) return lr.last_fail_time < rr.last_fail_time;
    return lr.last_suc_time > rr.last_suc_time;
  };
  std::sort(history.begin(), history.end(), earlier);

  // Pairs without history are mixed in at random, in proportion to what is left.
  items.clear();
  while (!history.empty() || !fresh.empty()) {
    // With three pairs in history and one fresh, m is 0 to 3 and only 3 picks the fresh one.
    // Taking from the front keeps the sorted order among pairs with history.
    size_t m = random() % (history.size() + fresh.size());
    std::deque<IPPortItem>& from = m < history.size() ? history : fresh;
    items.push_back(std::move(from.front()));
    from.pop_front();
  }
}

}  // namespace core::stn
