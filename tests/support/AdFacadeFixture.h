#pragma once
// A fixture for the ad facade and the level rules: the SDK fixture plus the scripted ad networks, a small ad
// configuration ("levelend_it": one AdMob interstitial "it-1"; "banner_position": one AdMob banner "bn-1";
// "gethint_rv": one AdMob rewarded ad "rv-1") and a game configuration whose extra keys a test chooses.

#include <string>

#include "support/SdkFixture.h"
#include "tavo/adnetworks/AdNetworks.h"

namespace testsupport {

class AdFacadeFixture : public SdkFixture {
  protected:
    AdFacadeFixture();
    ~AdFacadeFixture() override;

    // The ad configuration described above.
    static const char* const AD_CONFIG;

    // Writes the packaged pair, the game configuration with `gbcfgExtra` ("\"key\": value, ...") added, runs
    // `TAVOManager::init` and clears the log and the recorded calls.
    void start(const std::string& gbcfgExtra = "", const std::string& adcfg = AD_CONFIG);
    // Raises "loaded" for the newest AdMob interstitial object of "it-1" and delivers it: true when there is
    // one.
    bool completeLevelEndLoad();
    // Raises "opening" then "closed" for the newest AdMob interstitial object of "it-1" (the ad reached the
    // screen and was closed), or "failed to show" when `fail`, and delivers: true when there is one.
    bool completeLevelEndShow(bool fail = false);
    // The AdMob interstitial show requests so far.
    std::size_t interstitialShows();

    tavo::platform::AdNetworks ads;  // scripted
};

}  // namespace testsupport
