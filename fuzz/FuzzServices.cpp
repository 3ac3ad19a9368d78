#include "FuzzServices.h"

#include <unistd.h>

#include "tavo/platform/Services.h"

namespace fuzzing {

tavo::platform::OptString MemoryFiles::readResource(std::string_view path) const {
    auto it = resources.find(path);
    if (it == resources.end()) return std::nullopt;
    return it->second;
}

Services::Services() {
    files.dir = std::filesystem::temp_directory_path() / ("ringroll-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(files.dir);
    device.language = tavo::platform::SystemLanguage::Chinese;
    tavo::platform::Services s;
    s.log = &log;
    s.prefs = &prefs;
    s.files = &files;
    s.device = &device;
    s.clock = &clock;
    s.bridge = &bridge;
    tavo::platform::install(s);
}

void Services::clear() {
    log.clear();
    bridge.calls.clear();
    for (const auto& e : prefs.entries()) prefs.remove(e.key);
}

Services& services() {
    static Services s;
    return s;
}

}  // namespace fuzzing
