// The table of the QR-code module (quorvel_qr.so, qr_module.cc): the
// libraries that make and read codes are loaded with the first code rather
// than with the program.
#ifndef PLATFORM_QR_QR_MODULE_H_
#define PLATFORM_QR_QR_MODULE_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/modules/loadable_module.h"
#include "platform/qr/qr_code.h"
#include "platform/qr/qr_decoder.h"

namespace platform::qr {

struct QrModule : modules::ModuleTable {
  static constexpr int kVersion = 1;
  std::optional<QrCodeMatrix> (*encode)(const std::string& text);
  std::vector<std::string> (*decode)(const GrayFrame& frame);
};

// Null, logged, where the module cannot be opened: no code is then made or
// found, as where the libraries are missing.
inline const QrModule* LoadedQrModule() {
  return modules::LoadModuleTable<QrModule>("quorvel_qr", "QuorvelQrModule");
}

}  // namespace platform::qr

#endif  // PLATFORM_QR_QR_MODULE_H_
