// The user defaults file is read back from disk, where another process (or a
// damaged disk) may have left anything.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/file_user_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::foundation::FileUserDefaults;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (auto values = FileUserDefaults::Decode(text)) {
    // What was read must write back to a file that reads the same.
    auto again = FileUserDefaults::Decode(FileUserDefaults::Encode(*values));
    if (!again || !(*again == *values)) __builtin_trap();
  }
  return 0;
}
