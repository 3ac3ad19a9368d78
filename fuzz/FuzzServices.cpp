#include "fuzz/FuzzServices.h"

#include <unistd.h>

#include "platform/Device.h"
#include "platform/Services.h"

namespace fuzzing {
namespace {

class FixedDevice : public platform::Device {
public:
    std::string deviceId() override { return "fuzz"; }
    std::string applicationId() override { return "com.quillet.ringroll"; }
    std::string applicationVersion() override { return "1.0.0"; }
    platform::SystemLanguage systemLanguage() override { return platform::SystemLanguage::Chinese; }
    bool isAndroid() override { return false; }
    bool openLink(std::string_view) override { return true; }
    void quit() override {}
    bool quitRequested() const override { return false; }
};

class NullClass : public platform::NativeClass {
public:
    explicit NullClass(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view, const platform::NativeArgs&) override {}

private:
    std::string m_name;
};

FixedDevice g_device;

}  // namespace

platform::OptString MemoryPrefs::getString(std::string_view key, platform::OptString def) {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return def;
    return std::get<std::string>(it->second);
}
int32_t MemoryPrefs::getInt(std::string_view key, int32_t def) {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<int32_t>(it->second)) return def;
    return std::get<int32_t>(it->second);
}
bool MemoryPrefs::setString(std::string_view key, std::string_view value) {
    values.insert_or_assign(std::string(key), std::string(value));
    return true;
}
bool MemoryPrefs::setInt(std::string_view key, int32_t value) {
    values.insert_or_assign(std::string(key), value);
    return true;
}
bool MemoryPrefs::remove(std::string_view key) {
    if (auto it = values.find(key); it != values.end()) values.erase(it);
    return true;
}

platform::OptString MemoryFiles::readResource(std::string_view path) const {
    auto it = resources.find(path);
    if (it == resources.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<platform::NativeClass> NullBridge::findClass(std::string_view fullName) {
    return std::make_shared<NullClass>(std::string(fullName));
}

Services::Services() {
    files.dir = std::filesystem::temp_directory_path() / ("ringroll-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(files.dir);
    platform::install({&log, &prefs, &files, &g_device, &clock, &bridge});
}

Services& services() {
    static Services s;
    return s;
}

}  // namespace fuzzing
