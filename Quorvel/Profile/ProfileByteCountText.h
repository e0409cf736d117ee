// Byte counts as the profile pages show them: decimal units as a file
// manager writes them ("0 字节", "1.5 KB", "12 MB").
#ifndef QUORVEL_PROFILE_PROFILEBYTECOUNTTEXT_H_
#define QUORVEL_PROFILE_PROFILEBYTECOUNTTEXT_H_

#include <cstdint>
#include <string>

std::string ProfileByteCountText(int64_t bytes);

#endif  // QUORVEL_PROFILE_PROFILEBYTECOUNTTEXT_H_
