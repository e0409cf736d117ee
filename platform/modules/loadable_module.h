// The platform services that stand on large libraries (the web engine, Qt
// Multimedia and FFmpeg, the QR-code libraries) are shared modules, opened
// the first time a service needs one, so that a program starts and idles
// with only the libraries of what it shows. A module is the file
// "<name>.so" with one C entry that returns its table of functions; the
// table begins with its version, which must be the one the caller was built
// with. Folders searched, in order: "../lib/quorvel" beside the running
// program, then the build's own module folder; where $QUORVEL_MODULE_PATH is
// set, only its folders (separated by ':'), in their order.
#ifndef PLATFORM_MODULES_LOADABLE_MODULE_H_
#define PLATFORM_MODULES_LOADABLE_MODULE_H_

#include <string>
#include <vector>

namespace platform::modules {

// Every module's table starts so.
struct ModuleTable {
  int version;
};

// The table module |name| returns from its C function |entry|, opened on
// the first call and kept for the life of the process. Null when the module
// cannot be found or loaded, lacks the entry or has another version: the
// log says which, once per module, and the caller then acts as on a device
// without the service. Safe on any thread.
const ModuleTable* LoadModule(const std::string& name, const char* entry, int version);

template <class Table>
const Table* LoadModuleTable(const std::string& name, const char* entry) {
  return static_cast<const Table*>(LoadModule(name, entry, Table::kVersion));
}

// The folders searched, in order.
std::vector<std::string> ModuleSearchPath();

}  // namespace platform::modules

// The entry a module defines:
//   QUORVEL_MODULE_ENTRY(QuorvelMediaModule) { static const MediaModule t{...}; return &t; }
#define QUORVEL_MODULE_ENTRY(entry) \
  extern "C" __attribute__((visibility("default"))) const void* entry()

#endif  // PLATFORM_MODULES_LOADABLE_MODULE_H_
