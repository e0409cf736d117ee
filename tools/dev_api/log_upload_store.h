// The folder where the dev server keeps uploaded logs: one folder per
// upload, named by its id, holding the files under cleaned names and a
// "fields.json" with the user who sent them and the upload's text fields. Names from the request
// never leave the upload's folder.
#ifndef TOOLS_DEV_API_LOG_UPLOAD_STORE_H_
#define TOOLS_DEV_API_LOG_UPLOAD_STORE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dev_api/multipart_form.h"

namespace devserver {

class LogUploadStore {
 public:
  // |folder| is made (mode 0700) when it is missing.
  explicit LogUploadStore(std::string folder);

  const std::string& folder() const { return folder_; }
  bool ok() const { return ok_; }

  // Keeps |files| and |fields| as sent by |user_id|; gives one log id per
  // file, or none when writing failed (nothing of the upload is then left
  // behind).
  std::optional<std::vector<std::string>> Save(const std::vector<FormPart>& files,
                                               const std::map<std::string, std::string>& fields,
                                               const std::string& user_id, int64_t now_ms);

  // A file name safe to use inside a folder: letters, digits, ".", "-" and
  // "_" kept, anything else "_"; never empty, "." or "..".
  static std::string CleanName(const std::string& name);

 private:
  std::string folder_;
  bool ok_ = false;
  int64_t count_ = 0;
};

}  // namespace devserver

#endif  // TOOLS_DEV_API_LOG_UPLOAD_STORE_H_
