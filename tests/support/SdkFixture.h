#pragma once
// A test fixture for SDK code: fake services installed, every SDK state reset, a temporary assets folder
// ("data/" for packaged files, "resources/" for text resources) and data folder.

#include <gtest/gtest.h>

#include <memory>

#include "support/Fakes.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"

namespace testsupport {

class SdkFixture : public ::testing::Test {
  protected:
    SdkFixture();
    ~SdkFixture() override;

    void writePackaged(const std::string& name, std::string_view text);
    void writeResource(const std::string& pathWithExtension, std::string_view text);
    // Copies the project's real packaged assets into the temporary assets folder.
    void usePackagedAssets();

    // Parameter strings of the "reportEvent" calls, in order.
    std::vector<std::string> reportedParams() const;
    std::vector<std::string> reportedNames() const;

    TempDir assets;
    TempDir data;
    CapturingLog log;
    MemoryPreferenceStore prefs;
    FakeDevice device;
    tavo::platform::ManualClock clock{0};
    RecordingBridge bridge;
    std::unique_ptr<tavo::platform::DesktopFiles> files;

  private:
    tavo::platform::Services m_previous;
};

}  // namespace testsupport
