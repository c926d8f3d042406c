#pragma once

#include <string>

// Opens a patch for a test (from tests/<path>) and closes it again; the engine is
// started on first use. Use one per test so each test sees a fresh patch.
class PdTestPatch {
public:
    // relativePath is below the tests folder, e.g. "audio/patches/echo.pd".
    explicit PdTestPatch(const std::string& relativePath);
    ~PdTestPatch();
    PdTestPatch(const PdTestPatch&) = delete;
    PdTestPatch& operator=(const PdTestPatch&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // The patch's $0, to address its local names.
    int dollarZero() const;

private:
    void* handle_ = nullptr;
};
