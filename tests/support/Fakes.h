#pragma once
// Fakes of the platform services for tests: a log that keeps its lines, an in-memory preference store, a
// device with settable facts, a bridge that records every native call, and a temporary folder.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tavo/platform/Device.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/bridge/NativeBridge.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace testsupport {

struct LogLine {
    tavo::platform::LogSeverity severity;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class CapturingLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        m_lines.push_back({severity, std::string(line)});
    }
    const std::vector<LogLine>& lines() const { return m_lines; }
    std::vector<std::string> texts() const;
    // Lines that begin with `prefix`.
    std::vector<std::string> withPrefix(std::string_view prefix) const;
    bool has(std::string_view text) const;
    int count(std::string_view text) const;
    std::vector<std::string> errors() const;
    void clear() { m_lines.clear(); }

  private:
    std::vector<LogLine> m_lines;
};

class MemoryPreferenceStore : public tavo::platform::PreferenceStore {
  public:
    tavo::platform::OptString getString(std::string_view key,
                                        tavo::platform::OptString defaultValue) override;
    int32_t getInt(std::string_view key, int32_t defaultValue) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool setInt(std::string_view key, int32_t value) override;
    bool remove(std::string_view key) override;
    std::vector<tavo::platform::PreferenceEntry> entries() override;

    // When set, every change is refused (answers false) as by a store that cannot write its file.
    bool refuseWrites = false;

  private:
    std::map<std::string, tavo::platform::PreferenceValue, std::less<>> m_values;
};

class FakeDevice : public tavo::platform::Device {
  public:
    std::string id = "0123456789abcdef0123456789abcdef";
    std::string appId = "com.quillet.ringroll";
    std::string version = "1.0.0";
    tavo::platform::SystemLanguage language = tavo::platform::SystemLanguage::English;
    std::vector<std::string> openedLinks;
    bool quitAsked = false;

    std::string deviceId() override { return id; }
    std::string applicationId() override { return appId; }
    std::string applicationVersion() override { return version; }
    tavo::platform::SystemLanguage systemLanguage() override { return language; }
    bool isAndroid() override { return false; }
    bool openLink(std::string_view url) override {
        openedLinks.emplace_back(url);
        return tavo::platform::isAllowedLink(url);
    }
    void quit() override { quitAsked = true; }
    bool quitRequested() const override { return quitAsked; }
};

struct NativeCall {
    std::string className;
    std::string method;
    tavo::platform::NativeArgs args;
};

class RecordingBridge : public tavo::platform::NativeBridge {
  public:
    std::shared_ptr<tavo::platform::NativeClass> findClass(std::string_view fullName) override;
    std::vector<NativeCall> calls;
    int classesCreated = 0;
};

// A fresh folder under the system's temporary directory, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

void writeText(const std::filesystem::path& path, std::string_view text);

// tests/data: the test data kept in the repository (bad-input corpora, see TestData.h).
std::filesystem::path testdataDir();
std::filesystem::path sourceDir();

}  // namespace testsupport
