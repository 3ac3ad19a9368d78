#pragma once
// Test support for code that drives the simulated ad networks.
// - InstalledAds: an AdNetworks (scripted, or sandbox with given settings) installed as platform::ads() for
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
    InstalledAds();                                                    // scripted
    explicit InstalledAds(const platform::SandboxSettings& settings);  // sandbox
    ~InstalledAds();
    InstalledAds(const InstalledAds&) = delete;
    InstalledAds& operator=(const InstalledAds&) = delete;

    platform::AdNetworks& networks() { return m_networks; }
    platform::AdmobClient& admob() { return m_networks.admob(); }
    platform::TopOnClient& topOn() { return m_networks.topOn(); }
    platform::UnityAdsClient& unity() { return m_networks.unityAds(); }
    void deliver() { m_networks.deliverPending(); }

  private:
    platform::AdNetworks m_networks;
    platform::AdNetworks* m_previous = nullptr;
};

class RecordingPresenter : public platform::AdPresenter {
  public:
    void presentFullScreen(const platform::AdDisplay& ad, platform::AdPresentation presentation) override {
        presented.push_back(ad);
        presentations.push_back(std::move(presentation));
    }
    void showBanner(const platform::AdDisplay& banner, platform::BannerSide side) override {
        bannersShown.emplace_back(banner, side);
    }
    void hideBanner(const platform::AdDisplay& banner) override { bannersHidden.push_back(banner); }

    std::vector<platform::AdDisplay> presented;
    std::vector<platform::AdPresentation> presentations;  // in the order presented
    std::vector<std::pair<platform::AdDisplay, platform::BannerSide>> bannersShown;
    std::vector<platform::AdDisplay> bannersHidden;
};

class AdsFixture : public SdkFixture {
  protected:
    void deliver() { ads.deliver(); }
    InstalledAds ads;
};

}  // namespace testsupport
