#include "support/AdFacadeFixture.h"

#include "internal/SdkStateReset.h"
#include "tavo/TAVOManager.h"

namespace testsupport {

const char* const AdFacadeFixture::AD_CONFIG = R"({
  "vendorList": [{"name": "Admob", "appid": "ca-app-pub-0~0"}],
  "placeList": [
    {"name": "levelend_it", "type": "Interstitial", "launchTime": 0, "show": true,
     "adList": [{"source": "Admob", "adid": "it-1", "loadSecond": 0, "showTimes": 0}]},
    {"name": "banner_position", "type": "Banner", "launchTime": 0, "show": true,
     "adList": [{"source": "Admob", "adid": "bn-1", "loadSecond": 0, "showTimes": 0}]},
    {"name": "gethint_rv", "type": "RewardVideo", "launchTime": 0, "show": true,
     "adList": [{"source": "Admob", "adid": "rv-1", "loadSecond": 0, "showTimes": 0}]}
  ]
})";

AdFacadeFixture::AdFacadeFixture() {
    tavo::platform::Services s = tavo::platform::services();
    s.ads = &ads;
    tavo::platform::install(s);
}

AdFacadeFixture::~AdFacadeFixture() {
    // The controllers hold network objects: they go before the networks do.
    tavo::SdkStateReset::resetAll();
}

void AdFacadeFixture::start(const std::string& gbcfgExtra, const std::string& adcfg) {
    writePackaged("adcfg.json", adcfg);
    writePackaged("gbcfg.json", R"({"appname": "Ring", "channel": "official")" +
                                    (gbcfgExtra.empty() ? "" : ", " + gbcfgExtra) + "}");
    tavo::TAVOManager::init();
    ads.deliverPending();
    log.clear();
    bridge.calls.clear();
    ads.clearCalls();
}

bool AdFacadeFixture::completeLevelEndLoad() {
    const bool raised =
        ads.admob().raise(tavo::platform::AdFormat::Interstitial, "it-1", tavo::platform::AdmobEvent::Loaded);
    ads.deliverPending();
    return raised;
}

bool AdFacadeFixture::completeLevelEndShow(bool fail) {
    using tavo::platform::AdmobEvent;
    const auto raise = [&](AdmobEvent e) {
        return ads.admob().raise(tavo::platform::AdFormat::Interstitial, "it-1", e);
    };
    const bool raised =
        fail ? raise(AdmobEvent::FailedToShow) : raise(AdmobEvent::Opening) && raise(AdmobEvent::Closed);
    ads.deliverPending();
    return raised;
}

std::size_t AdFacadeFixture::interstitialShows() {
    return ads.admob().calls().count("interstitial.show");
}

}  // namespace testsupport
