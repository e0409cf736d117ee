// What the build wrote into the program for the main bundle (generated from
// bundle_build_info.cc.in at configure time).
#ifndef PLATFORM_FOUNDATION_BUNDLE_BUILD_INFO_H_
#define PLATFORM_FOUNDATION_BUNDLE_BUILD_INFO_H_

namespace platform::foundation {

// The information dictionary as JSON text.
const char* BuildInfoJSON();
// The embedded provisioning profile, or null when the build has none.
const char* BuildProvisioningProfile();

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_BUNDLE_BUILD_INFO_H_
