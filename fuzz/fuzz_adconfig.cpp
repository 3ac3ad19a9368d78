// An ad configuration text through the SDK start-up, as the stored copy under "adconfig" (the packaged
// adcfg.json beside it or not, by the first byte): init builds the ad manager from it, the game's three
// placements are preloaded and asked, and the networks' answers are delivered.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzServices.h"
#include "internal/SdkStateReset.h"
#include "tavo/TAVOManager.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/SceneObject.h"

namespace {

tavo::platform::AdNetworks& networks() {
    static tavo::platform::AdNetworks ads{[] {
        tavo::platform::SandboxSettings s = tavo::platform::SandboxSettings::steady();  // the plain networks
        s.loadLatencySeconds = 0;
        s.unityReadySeconds = 0;
        return s;
    }()};
    static const bool installed = [] {
        ads.setLogging(false);
        tavo::platform::Services s = tavo::platform::services();
        s.ads = &ads;
        tavo::platform::install(s);
        return true;
    }();
    (void)installed;
    return ads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto& s = fuzzing::services();
    auto& ads = networks();
    tavo::SdkStateReset::resetAll();
    s.clear();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The packaged file changes only when the first byte asks for the other case: no disk work per input.
    static int packagedCase = -1;
    const int wanted = data[0] % 2;
    if (wanted != packagedCase) {
        const auto packaged = s.files.dir / "adcfg.json";
        std::error_code ec;
        if (wanted == 0)
            std::ofstream(packaged, std::ios::binary | std::ios::trunc)
                << R"({"vendorList":[],"placeList":[]})";
        else
            std::filesystem::remove(packaged, ec);
        packagedCase = wanted;
    }
    s.prefs.setString("adconfig", text);
    tavo::TAVOManager::init();
    for (const char* placement : {"levelend_it", "banner_position", "gethint_rv"})
        tavo::TAVOManager::loadAdvertmentIfNot(placement, tavo::platform::SceneObject{}, nullptr);
    ads.deliverPending();
    for (const char* placement : {"levelend_it", "banner_position", "gethint_rv"})
        (void)tavo::TAVOManager::isLoadAdvertment(placement);
    ads.deliverPending();
    return 0;
}
