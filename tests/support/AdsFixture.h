#pragma once
// Test support for code that drives the simulated ad networks.
// - InstalledAds: an AdNetworks (scripted, or sandbox with given settings) installed as tavo::platform::ads()
// for
//   its lifetime; the previous services come back afterwards. Usable as a member of any fixture, declared
//   after whatever installs the other services.
// - RecordingPresenter: an AdPresenter that keeps every full-screen presentation (to end it later) and every
//   banner notice.
// - AdsFixture: SdkFixture (fake services, SDK state reset) plus scripted networks in `ads`; deliver() runs
//   one delivery pass, as the frame loop does once per frame.

#include <utility>
#include <vector>

#include "support/SdkFixture.h"
#include "tavo/adnetworks/AdNetworks.h"

namespace testsupport {

class InstalledAds {
  public:
    InstalledAds();                                                          // scripted
    explicit InstalledAds(const tavo::platform::SandboxSettings& settings);  // sandbox
    ~InstalledAds();
    InstalledAds(const InstalledAds&) = delete;
    InstalledAds& operator=(const InstalledAds&) = delete;

    tavo::platform::AdNetworks& networks() { return m_networks; }
    tavo::platform::AdmobClient& admob() { return m_networks.admob(); }
    tavo::platform::TopOnClient& topOn() { return m_networks.topOn(); }
    tavo::platform::UnityAdsClient& unity() { return m_networks.unityAds(); }
    void deliver() { m_networks.deliverPending(); }

  private:
    tavo::platform::AdNetworks m_networks;
    tavo::platform::AdNetworks* m_previous = nullptr;
};

class RecordingPresenter : public tavo::platform::AdPresenter {
  public:
    void presentFullScreen(const tavo::platform::AdDisplay& ad,
                           tavo::platform::AdPresentation presentation) override {
        presented.push_back(ad);
        presentations.push_back(std::move(presentation));
    }
    void showBanner(const tavo::platform::AdDisplay& banner, tavo::platform::BannerSide side) override {
        bannersShown.emplace_back(banner, side);
    }
    void hideBanner(const tavo::platform::AdDisplay& banner) override { bannersHidden.push_back(banner); }

    std::vector<tavo::platform::AdDisplay> presented;
    std::vector<tavo::platform::AdPresentation> presentations;  // in the order presented
    std::vector<std::pair<tavo::platform::AdDisplay, tavo::platform::BannerSide>> bannersShown;
    std::vector<tavo::platform::AdDisplay> bannersHidden;
};

class AdsFixture : public SdkFixture {
  protected:
    void deliver() { ads.deliver(); }
    InstalledAds ads;
};

}  // namespace testsupport
