/*
 * Opens a Pd patch from the test source tree through the shared PdBase, and closes it when the
 * object is destroyed.
 */
#include "support/PdTestPatch.h"

#include "audio/PdBase.h"

#include <filesystem>
#include <z_libpd.h>

PdTestPatch::PdTestPatch(const std::string& relativePath)
{
    const std::filesystem::path full = std::filesystem::path(VELTORO_TEST_SOURCE_DIR) / relativePath;
    handle_ = PdBase::shared().openPatch(full.filename().string(), full.parent_path().string());
}

PdTestPatch::~PdTestPatch() { PdBase::shared().closePatch(handle_); }

// A patch that failed to open reports $0 as 0.
int PdTestPatch::dollarZero() const { return handle_ ? libpd_getdollarzero(handle_) : 0; }
