#include "tavo/desktop/DesktopDevice.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>

#include "tavo/platform/Files.h"
#include "tavo/platform/Text.h"

extern char** environ;

namespace tavo::platform {
namespace {

bool isHexId(std::string_view s) {
    return s.size() == 32 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string randomHexId(int words = 4) {
    std::random_device rd;
    std::string id;
    for (int i = 0; i < words; ++i) {
        uint32_t word = rd();
        for (int j = 0; j < 4; ++j, word >>= 8)
            text::appendHexByte(id, static_cast<unsigned char>(word & 0xFF));
    }
    return id;
}

}  // namespace

std::string localeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return {};
}

DesktopDevice::DesktopDevice(DesktopDeviceOptions options, Log& log)
    : m_options(std::move(options)), m_log(log) {}

std::string DesktopDevice::deviceId() {
    if (!m_deviceId.empty()) return m_deviceId;
    const auto path = m_options.dataDir / "installation-id";
    if (auto text = readWholeFile(path)) {
        std::string id = *text;
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
        if (isHexId(id)) return m_deviceId = id;
        m_log.write(LogSeverity::Error, "device: " + path.string() + " holds no valid id; making a new one");
    }
    m_deviceId = randomHexId();
    std::string error;
    if (!writeFileAtomic(path, m_deviceId + "\n", &error))
        m_log.write(LogSeverity::Error, "device: cannot keep the installation id: " + error);
    return m_deviceId;
}

std::string DesktopDevice::deliveryKey() {
    if (m_deliveryKey) return *m_deliveryKey;
    m_deliveryKey = std::string();
    const auto path = m_options.dataDir / "delivery-key";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::string key = readWholeFile(path).value_or(std::string());
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        if (key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            return *(m_deliveryKey = key);
        // Another key would not be this device id's at the collector: keep the file for a person to see.
        m_log.write(LogSeverity::Error,
                    "device: " + path.string() + " holds no valid delivery key; delivering without one");
        return {};
    }
    std::string key = randomHexId(8);
    std::string error;
    if (!writeFileAtomic(path, key + "\n", &error, 0600)) {
        m_log.write(LogSeverity::Error, "device: cannot keep the delivery key: " + error);
        return {};
    }
    return *(m_deliveryKey = key);
}

SystemLanguage DesktopDevice::systemLanguage() {
    if (m_options.languageOverride) return *m_options.languageOverride;
    return languageFromLocale(localeFromEnvironment());
}

bool DesktopDevice::openLink(std::string_view url) {
    if (!isAllowedLink(url)) {
        m_log.write(LogSeverity::Error,
                    "device: refused to open a link that is not https, http, mailto or market");
        return false;
    }
    const std::string link(url);
    if (m_options.headless) {
        m_log.write(LogSeverity::Plain, "device: open link " + link);
        return true;
    }
    if (m_options.linkOpener) return m_options.linkOpener(link);
#ifdef __EMSCRIPTEN__
    m_log.write(LogSeverity::Error, "device: no handler to open " + link);
    return false;
#else
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        m_log.write(LogSeverity::Error, "device: cannot start xdg-open for " + link);
        return false;
    }
    // xdg-open hands the link over and returns at once; reap it so no zombie stays behind.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace tavo::platform
