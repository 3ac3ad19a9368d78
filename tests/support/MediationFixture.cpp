#include "support/MediationFixture.h"

#include "internal/SdkStateReset.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/platform/Services.h"

namespace testsupport {

MediationFixture::MediationFixture() {
    tavo::platform::Services s = tavo::platform::services();
    s.ads = &ads;
    s.objects = &scene;
    s.scheduler = &scheduler;
    tavo::platform::install(s);
}

MediationFixture::~MediationFixture() {
    // The manager's controllers hold network objects: end them before the networks go.
    tavo::SdkStateReset::resetAll();
}

tavo::AdvertManager* MediationFixture::start(std::string_view json, bool debug) {
    prefs.setString("adconfig", json);
    return tavo::AdvertManager::getInstance(std::string("app"), std::string("desc"), debug);
}

tavo::AdvertPlacement* MediationFixture::placement(const std::string& name) {
    tavo::AdvertManager* manager = tavo::AdvertManager::Instance();
    return manager == nullptr ? nullptr : manager->getPlacement(name);
}

tavo::AdvertBaseController* MediationFixture::controller(const std::string& placementName,
                                                         std::size_t index) {
    tavo::AdvertPlacement* p = placement(placementName);
    if (p == nullptr || index >= p->controllers().size()) return nullptr;
    return p->controllers()[index].get();
}

std::vector<std::string> MediationFixture::lines() const {
    std::vector<std::string> out;
    for (const auto& t : log.texts())
        if (t.rfind("TAVOMSG ", 0) == 0 && t.rfind("TAVOMSG TAVOUnityReport", 0) != 0)
            out.push_back(t.substr(8));
    return out;
}

std::vector<std::string> MediationFixture::reports() const {
    std::vector<std::string> out;
    const auto names = reportedNames();
    const auto params = reportedParams();
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(names[i] + " " + params[i]);
    return out;
}

void MediationFixture::forget() {
    log.clear();
    bridge.calls.clear();
    ads.clearCalls();
}

}  // namespace testsupport
