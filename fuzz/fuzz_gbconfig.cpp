// A game configuration text through the SDK start-up. The first byte chooses where the text comes from:
// the stored copy beside a good packaged file, or the packaged file itself (with or without a stored copy).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzServices.h"
#include "internal/SdkStateReset.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto& s = fuzzing::services();
    tavo::SdkStateReset::resetAll();
    s.clear();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string good = R"({"appname":"Ring Roll","channel":"official","debug":false})";
    const auto packaged = s.files.dir / "gbcfg.json";
    // A plain write: the target needs the bytes in the file, not their durability.
    const auto write = [&](const std::string& bytes) {
        std::ofstream(packaged, std::ios::binary | std::ios::trunc) << bytes;
    };
    switch (data[0] % 3) {
        case 0:
            s.prefs.setString("gbconfig", text);
            write(good);
            break;
        case 1:
            write(text);
            break;
        default:
            s.prefs.setString("gbconfig", good);
            write(text);
            break;
    }
    tavo::TAVOManager::init();
    (void)tavo::TAVOManager::getGBConfigString("base_application_id");
    tavo::TAVOManager::readGbConfig(text);
    return 0;
}
