// A fresh folder under /tmp for one test, removed with everything in it, and
// whole-file reads and writes for the files tests put there.
#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace qtest {

class TempDir {
 public:
  // |prefix| names the folder ("/tmp/<prefix>_XXXXXX"); path() is empty if it
  // could not be made.
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The bytes of |path|; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Replaces |path| with |text|; false when it cannot be written.
bool WriteFileText(const std::string& path, const std::string& text);

}  // namespace qtest

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
