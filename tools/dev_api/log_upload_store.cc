/*
 * Writes each upload into a fresh folder of its own and returns one id per file. Save first claims
 * an unused folder, then writes the files, then a JSON record listing their stored names; a write
 * failure it detects removes the folder again. The counter behind the ids is changed without a
 * lock, so calls to Save must not overlap.
 */
#include "tools/dev_api/log_upload_store.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace devserver {
namespace fs = std::filesystem;

LogUploadStore::LogUploadStore(std::string folder) : folder_(std::move(folder)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  ok_ = !ec && fs::is_directory(folder_, ec);
  // Applies to a folder that already existed as well, leaving it open to its owner only.
  if (ok_) ::chmod(folder_.c_str(), 0700);
}

// Works on bytes and cuts to 120 of them first: "../a b" becomes ".._a_b", and each byte of a
// multi-byte character is replaced on its own.
std::string LogUploadStore::CleanName(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 120)) {
    out += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "file";
  return out;
}

std::optional<std::vector<std::string>> LogUploadStore::Save(
    const std::vector<FormPart>& files, const std::map<std::string, std::string>& fields,
    const std::string& user_id, int64_t now_ms) {
  if (!ok_) return std::nullopt;
  std::string upload_id = std::to_string(now_ms) + "-" + std::to_string(++count_);
  fs::path dir = fs::path(folder_) / upload_id;
  std::error_code ec;
  // An id left by an earlier run of the server is not reused.
  while (fs::exists(dir, ec)) {
    upload_id = std::to_string(now_ms) + "-" + std::to_string(++count_);
    dir = fs::path(folder_) / upload_id;
  }
  if (!fs::create_directory(dir, ec) || ec) return std::nullopt;

  std::vector<std::string> ids;
  // Reserves the record's name, so an uploaded "fields.json" is stored as "2_fields.json".
  // Prefixes pile up: a third file "a" finds "a" and "2_a" taken and becomes "3_2_a".
  std::set<std::string> used = {"fields.json"};
  nlohmann::json names = nlohmann::json::array();
  bool written = true;
  for (size_t i = 0; i < files.size() && written; ++i) {
    std::string name = CleanName(files[i].filename.value_or("file"));
    // Two files of one name are both kept.
    for (int n = 2; used.count(name) != 0; ++n) name = std::to_string(n) + "_" + name;
    used.insert(name);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(files[i].data.data(), static_cast<std::streamsize>(files[i].data.size()));
    written = static_cast<bool>(out);
    names.push_back(name);
    // Files count from 1: the second file of upload "1700000000005-1" gets "1700000000005-1-2".
    ids.push_back(upload_id + "-" + std::to_string(i + 1));
  }
  if (written) {
    nlohmann::json record = {{"userId", user_id}, {"fields", fields}, {"files", names}};
    std::ofstream out(dir / "fields.json");
    // Text from the request may be invalid UTF-8, on which dump would throw by default; the
    // replace handler writes a substitute character.
    out << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    written = static_cast<bool>(out);
  }
  if (!written) {
    fs::remove_all(dir, ec);
    return std::nullopt;
  }
  return ids;
}

}  // namespace devserver
