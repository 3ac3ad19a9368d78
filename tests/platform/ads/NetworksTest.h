#pragma once
// A small fixture for the simulated ad networks: a capturing log and a manual platform clock installed, and
// networks made on demand (scripted or sandbox), installed as tavo::platform::ads().

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AdsFixture.h"
#include "support/Fakes.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace adstest {

class NetworksTest : public ::testing::Test {
  protected:
    NetworksTest() {
        tavo::platform::Services s;
        s.log = &log;
        s.clock = &clock;
        m_previous = tavo::platform::install(s);
    }
    ~NetworksTest() override {
        ads.reset();
        tavo::platform::install(m_previous);
    }

    tavo::platform::AdNetworks& scripted() {
        ads = std::make_unique<testsupport::InstalledAds>();
        return ads->networks();
    }
    tavo::platform::AdNetworks& sandbox(const tavo::platform::SandboxSettings& settings,
                                        tavo::platform::AdPresenter* presenter = nullptr) {
        ads = std::make_unique<testsupport::InstalledAds>(settings);
        if (presenter) ads->networks().setPresenter(presenter);
        return ads->networks();
    }
    void advance(double seconds) { clock.advanceSeconds(seconds); }
    void deliver() { tavo::platform::ads().deliverPending(); }
    std::vector<std::string> adsLines() const { return log.withPrefix("ads: "); }

    testsupport::CapturingLog log;
    tavo::platform::ManualClock clock{1'000 * tavo::platform::TICKS_PER_SECOND};
    std::unique_ptr<testsupport::InstalledAds> ads;

  private:
    tavo::platform::Services m_previous;
};

// Listeners that write each event as one line ("loaded u1", "closed u1 rewarded=true").
struct TopOnInterstitialEvents : tavo::platform::TopOnInterstitialListener {
    std::vector<std::string> seen;
    void onInterstitialLoaded(const std::string& u) override { seen.push_back("loaded " + u); }
    void onInterstitialLoadFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("loadFailed " + u + " " + e.code + " " + e.message);
    }
    void onInterstitialShown(const std::string& u) override { seen.push_back("shown " + u); }
    void onInterstitialShowFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("showFailed " + u + " " + e.message);
    }
    void onInterstitialClosed(const std::string& u) override { seen.push_back("closed " + u); }
    void onInterstitialClicked(const std::string& u) override { seen.push_back("clicked " + u); }
};

struct TopOnRewardedEvents : tavo::platform::TopOnRewardedListener {
    std::vector<std::string> seen;
    void onRewardedLoaded(const std::string& u) override { seen.push_back("loaded " + u); }
    void onRewardedLoadFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("loadFailed " + u + " " + e.message);
    }
    void onRewardedPlayStarted(const std::string& u) override { seen.push_back("playStarted " + u); }
    void onRewardedPlayEnded(const std::string& u) override { seen.push_back("playEnded " + u); }
    void onRewardedPlayFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("playFailed " + u + " " + e.message);
    }
    void onRewardedClosed(const std::string& u, bool rewarded) override {
        seen.push_back("closed " + u + (rewarded ? " rewarded=true" : " rewarded=false"));
    }
    void onRewardedReward(const std::string& u) override { seen.push_back("reward " + u); }
};

struct TopOnBannerEvents : tavo::platform::TopOnBannerListener {
    std::vector<std::string> seen;
    void onBannerLoaded(const std::string& u) override { seen.push_back("loaded " + u); }
    void onBannerLoadFailed(const std::string& u, const tavo::platform::TopOnError& e) override {
        seen.push_back("loadFailed " + u + " " + e.message);
    }
    void onBannerImpression(const std::string& u) override { seen.push_back("impression " + u); }
};

struct UnityEvents : tavo::platform::UnityAdsListener {
    std::vector<std::string> seen;
    void onUnityAdsReady(const std::string& p) override { seen.push_back("ready " + p); }
    void onUnityAdsError(const std::string& m) override { seen.push_back("error " + m); }
    void onUnityAdsStart(const std::string& p) override { seen.push_back("start " + p); }
    void onUnityAdsFinish(const std::string& p, tavo::platform::UnityAdsShowResult r) override {
        seen.push_back("finish " + p + " " + std::to_string(static_cast<int>(r)));
    }
};

// Attaches handlers to an AdMob full-screen object that write each event as one line.
template <typename Ad>
void recordAdmobEvents(Ad& ad, std::vector<std::string>& seen) {
    ad.onAdLoaded = [&seen] { seen.push_back("loaded"); };
    ad.onAdFailedToLoad = [&seen](const tavo::platform::AdmobAdError& e) {
        seen.push_back("failedToLoad " + e.message);
    };
    ad.onAdOpening = [&seen] { seen.push_back("opening"); };
    ad.onAdClosed = [&seen](const tavo::platform::AdmobEventArgs& a) {
        seen.push_back("closed " + a.toString());
    };
    if constexpr (requires { ad.onAdFailedToShow; })
        ad.onAdFailedToShow = [&seen](const tavo::platform::AdmobAdError& e) {
            seen.push_back("failedToShow " + e.message);
        };
    if constexpr (requires { ad.onUserEarnedReward; })
        ad.onUserEarnedReward = [&seen](const tavo::platform::AdmobReward& r) {
            seen.push_back(r.toString());
        };
    if constexpr (requires { ad.onAdLeavingApplication; })
        ad.onAdLeavingApplication = [&seen] { seen.push_back("leavingApplication"); };
}

}  // namespace adstest
