// What the log-upload page shows of a user-started upload: nothing yet, or
// the text of an upload under way, done or failed.
#ifndef QUORVEL_SESSIONSTORE_QUORVELLOGUPLOADSTATE_H_
#define QUORVEL_SESSIONSTORE_QUORVELLOGUPLOADSTATE_H_

#include <string>

struct QuorvelLogUploadState {
  enum class Case { idle, uploading, succeeded, failed };

  Case kind = Case::idle;
  std::string text;  // empty for idle

  static QuorvelLogUploadState idle() { return {}; }
  static QuorvelLogUploadState uploading(std::string text) {
    return {Case::uploading, std::move(text)};
  }
  static QuorvelLogUploadState succeeded(std::string text) {
    return {Case::succeeded, std::move(text)};
  }
  static QuorvelLogUploadState failed(std::string text) { return {Case::failed, std::move(text)}; }

  // The same case and, for the cases with a text, the same text.
  bool operator==(const QuorvelLogUploadState& other) const {
    return kind == other.kind && (kind == Case::idle || text == other.text);
  }
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELLOGUPLOADSTATE_H_
