// The file name ending of a picked photo by what its bytes are, so that the
// upload names a PNG or a GIF for what it is.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORYPHOTOTYPE_H_
#define QUORVEL_DISCOVERY_QUORVELSTORYPHOTOTYPE_H_

#include <string>

// ".jpg", ".png", ".gif", ".webp", ".heic" or ".bmp" by the bytes' signature;
// ".jpg" for anything else.
std::string StoryPhotoExtension(const std::string& bytes);

#endif  // QUORVEL_DISCOVERY_QUORVELSTORYPHOTOTYPE_H_
