// The app's folders, all under one root. The root is $QUORVEL_HOME, else
// $XDG_DATA_HOME/quorvel, else ~/.local/share/quorvel. The environment is read
// on every call, so a test can point the app at a fresh folder. Each folder is
// made (with its parents) when first asked for; a folder that cannot be made is
// still returned, and the caller's own file operation then reports the failure.
#ifndef PLATFORM_FOUNDATION_APP_FOLDERS_H_
#define PLATFORM_FOUNDATION_APP_FOLDERS_H_

#include <string>

namespace platform::foundation {

std::string AppRootDirectory();
// The app's home folder: the same as the root.
std::string HomeDirectory();
// <root>/Documents
std::string DocumentsDirectory();
// <root>/Library/Application Support
std::string ApplicationSupportDirectory();
// <root>/Library/Caches
std::string CachesDirectory();
// <root>/tmp
std::string TemporaryDirectory();

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_APP_FOLDERS_H_
