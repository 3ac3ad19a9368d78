#include "support/Fakes.h"

#include <unistd.h>

#include <fstream>
#include <random>

namespace testsupport {

std::vector<std::string> CapturingLog::texts() const {
    std::vector<std::string> out;
    for (const auto& l : m_lines) out.push_back(l.text);
    return out;
}

std::vector<std::string> CapturingLog::withPrefix(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& l : m_lines)
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
}

bool CapturingLog::has(std::string_view text) const {
    return count(text) > 0;
}

int CapturingLog::count(std::string_view text) const {
    int n = 0;
    for (const auto& l : m_lines) n += l.text == text;
    return n;
}

std::vector<std::string> CapturingLog::errors() const {
    std::vector<std::string> out;
    for (const auto& l : m_lines)
        if (l.severity == tavo::platform::LogSeverity::Error) out.push_back(l.text);
    return out;
}

tavo::platform::OptString MemoryPreferenceStore::getString(std::string_view key,
                                                           tavo::platform::OptString defaultValue) {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

int32_t MemoryPreferenceStore::getInt(std::string_view key, int32_t defaultValue) {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(&it->second)) return *i;
    return defaultValue;
}

bool MemoryPreferenceStore::setString(std::string_view key, std::string_view value) {
    if (refuseWrites) return false;
    m_values.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool MemoryPreferenceStore::setInt(std::string_view key, int32_t value) {
    if (refuseWrites) return false;
    m_values.insert_or_assign(std::string(key), value);
    return true;
}

bool MemoryPreferenceStore::remove(std::string_view key) {
    if (refuseWrites) return false;
    auto it = m_values.find(key);
    if (it != m_values.end()) m_values.erase(it);
    return true;
}

std::vector<tavo::platform::PreferenceEntry> MemoryPreferenceStore::entries() {
    std::vector<tavo::platform::PreferenceEntry> out;
    for (const auto& [k, v] : m_values) out.push_back({k, v});
    return out;
}

namespace {

class RecordingClass : public tavo::platform::NativeClass {
  public:
    RecordingClass(std::string name, RecordingBridge& bridge) : m_name(std::move(name)), m_bridge(bridge) {}
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view method, const tavo::platform::NativeArgs& args) override {
        m_bridge.calls.push_back({m_name, std::string(method), args});
    }

  private:
    std::string m_name;
    RecordingBridge& m_bridge;
};

}  // namespace

std::shared_ptr<tavo::platform::NativeClass> RecordingBridge::findClass(std::string_view fullName) {
    ++classesCreated;
    return std::make_shared<RecordingClass>(std::string(fullName), *this);
}

TempDir::TempDir() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("ringroll-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void writeText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::filesystem::path testdataDir() {
    return RINGROLL_TESTDATA_DIR;
}
std::filesystem::path sourceDir() {
    return RINGROLL_SOURCE_DIR;
}

}  // namespace testsupport
