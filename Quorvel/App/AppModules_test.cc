// The app's program links the same libraries as this test program: each
// module the app opens at a screen's first use must find everything it calls
// in it.
#include <gtest/gtest.h>

#include "platform/media/files/media_files_module.h"
#include "platform/media/media_module.h"
#include "platform/qr/qr_module.h"
#include "platform/web/engine/web_engine_module.h"

namespace {

TEST(AppModulesTest, EveryModuleTheScreensUseOpensInTheProgram) {
  EXPECT_NE(platform::modules::LoadModuleTable<platform::media::MediaModule>("quorvel_media",
                                                                             "QuorvelMediaModule"),
            nullptr);
  EXPECT_NE(platform::modules::LoadModuleTable<platform::media::MediaFilesModule>(
                "quorvel_media_files", "QuorvelMediaFilesModule"),
            nullptr);
  EXPECT_NE(platform::qr::LoadedQrModule(), nullptr);
  EXPECT_NE(platform::modules::LoadModuleTable<platform::web::WebEngineModule>(
                "quorvel_web_engine", "QuorvelWebEngineModule"),
            nullptr);
}

}  // namespace
