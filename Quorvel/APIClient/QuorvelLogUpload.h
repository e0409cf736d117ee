// The multipart form body of a log upload: one "files" part per file, in the
// given order, then one part per text field, then the closing boundary.
#ifndef QUORVEL_APICLIENT_QUORVELLOGUPLOAD_H_
#define QUORVEL_APICLIENT_QUORVELLOGUPLOAD_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"

struct QuorvelLogUpload {
  // "QuorvelBoundary-" and a new random UUID.
  static std::string makeBoundary();
  // The file name as it goes into the part's header: backslashes, double
  // quotes, carriage returns and line feeds become "_".
  static std::string cleanFileName(const std::string& fileName);
  // The five text fields under their form-field names.
  static std::map<std::string, std::string> fields(int64_t platform,
                                                   const std::string& appFramework,
                                                   const std::string& version,
                                                   const std::string& systemType,
                                                   const std::string& reason);
  static std::string body(const std::string& boundary,
                          const std::vector<QuorvelLogUploadFile>& files,
                          const std::map<std::string, std::string>& fields);
  // The request's content type naming |boundary|.
  static std::string contentType(const std::string& boundary);
};

#endif  // QUORVEL_APICLIENT_QUORVELLOGUPLOAD_H_
