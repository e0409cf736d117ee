// Whole-file writes that a crash or a full disk cannot leave half done: the
// bytes go to a temporary file beside the target, reach the disk, and the
// temporary file is then renamed over the target. Readers see the old file or
// the new one, never a mix.
#ifndef PLATFORM_FOUNDATION_ATOMIC_FILE_H_
#define PLATFORM_FOUNDATION_ATOMIC_FILE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform::foundation {

// Replaces |path| with |data|, the file getting |mode| (not masked). The
// folder must exist. On failure the old file is untouched, no temporary file
// is left, false is returned and |error| (when given) says what failed.
bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0644,
                         std::string* error = nullptr);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_ATOMIC_FILE_H_
