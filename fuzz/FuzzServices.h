#pragma once
// In-memory platform services for the fuzz targets: nothing touches the disk but one packaged file.

#include <filesystem>
#include <map>
#include <string>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/bridge/NativeBridge.h"
#include "platform/store/PreferenceStore.h"

namespace fuzzing {

class NullLog : public platform::Log {
public:
    void write(platform::LogSeverity, std::string_view) override {}
};

class MemoryPrefs : public platform::PreferenceStore {
public:
    platform::OptString getString(std::string_view key, platform::OptString def) override;
    int32_t getInt(std::string_view key, int32_t def) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool setInt(std::string_view key, int32_t value) override;
    bool remove(std::string_view key) override;
    std::vector<platform::PreferenceEntry> entries() override { return {}; }
    std::map<std::string, platform::PreferenceValue, std::less<>> values;
};

class MemoryFiles : public platform::Files {
public:
    std::filesystem::path dir;
    std::map<std::string, std::string, std::less<>> resources;
    std::string packagedDataPath() const override { return dir.string(); }
    platform::OptString readResource(std::string_view path) const override;
    std::filesystem::path dataDir() const override { return dir; }
};

class NullBridge : public platform::NativeBridge {
public:
    std::shared_ptr<platform::NativeClass> findClass(std::string_view fullName) override;
};

struct Services {
    NullLog log;
    MemoryPrefs prefs;
    MemoryFiles files;
    platform::ManualClock clock;
    NullBridge bridge;
    Services();
};

Services& services();

}  // namespace fuzzing
