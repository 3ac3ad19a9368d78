#pragma once
// Platform services for the fuzz targets: the test fakes (in-memory preferences, a fixed device, a bridge
// that records calls), with the logs and records dropped between inputs. Nothing touches the disk but the one
// packaged file the configuration target writes.

#include <filesystem>
#include <map>
#include <string>

#include "support/Fakes.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Files.h"

namespace fuzzing {

class MemoryFiles : public tavo::platform::Files {
  public:
    std::filesystem::path dir;
    std::map<std::string, std::string, std::less<>> resources;
    std::string packagedDataPath() const override { return dir.string(); }
    tavo::platform::OptString readResource(std::string_view path) const override;
    std::filesystem::path dataDir() const override { return dir; }
};

struct Services {
    testsupport::CapturingLog log;
    testsupport::MemoryPreferenceStore prefs;
    MemoryFiles files;
    testsupport::FakeDevice device;
    tavo::platform::ManualClock clock;
    testsupport::RecordingBridge bridge;
    Services();
    // Forgets what the previous input left: log lines, recorded calls, preferences.
    void clear();
};

Services& services();

}  // namespace fuzzing
