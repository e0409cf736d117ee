// The picture of a user's QR code: the user link at error correction level
// Q, dark modules in one colour and light ones in another, drawn with hard
// module edges into a square of a given side.
#ifndef QUORVEL_PROFILE_QUORVELUSERQRCODEIMAGE_H_
#define QUORVEL_PROFILE_QUORVELUSERQRCODEIMAGE_H_

#include <memory>
#include <string>

#include "platform/graphics/image.h"
#include "platform/uikit/color.h"

// A square of |side| points at the screen's scale; null when the link does
// not fit a code or |side| is not positive.
std::shared_ptr<platform::uikit::UIImage> buildUserQRCodeImage(
    const std::string& userId, const platform::uikit::UIColor& foreground,
    const platform::uikit::UIColor& background, double side);

#endif  // QUORVEL_PROFILE_QUORVELUSERQRCODEIMAGE_H_
