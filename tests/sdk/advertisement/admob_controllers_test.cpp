// AdMob controllers against the scripted AdMob client (and, where an ad must end on its own, the sandbox).

#include <gtest/gtest.h>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

using tavo::platform::AdFormat;
using tavo::platform::AdmobEvent;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

class AdmobControllersTest : public testsupport::MediationFixture {
  protected:
    void startAll(bool debug = false, int showTimes = 0) {
        start(adConfig({placeEntry("b", "Banner", {adEntry("Admob", "ban")}),
                        placeEntry("i", "Interstitial", {adEntry("Admob", "int", 0, showTimes)}),
                        placeEntry("r", "RewardVideo", {adEntry("Admob", "rew", 0, showTimes)})}),
              debug);
        forget();
    }
    bool raise(AdFormat f, const std::string& unit, AdmobEvent e, const std::string& message = {}) {
        const bool ok = ads.admob().raise(f, unit, e, message);
        deliver();
        return ok;
    }
    Lines calls() { return ads.admob().calls().operations(); }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

TEST_F(AdmobControllersTest, BannerLoadsOnceShowsHidesAndCloses) {
    startAll();
    tavo::AdvertPlacement* b = placement("b");
    ASSERT_TRUE(b->load(object, &listener));
    ASSERT_TRUE(b->load(object, &listener));  // under way: nothing new
    EXPECT_EQ(calls(), (Lines{"banner.create", "banner.load"}));
    EXPECT_EQ(ads.admob().calls().all().at(0).detail, "size=320x50 position=bottom");
    EXPECT_EQ(reports(), (Lines{"Admob-Banner reporter,unity|ad-id,ban|event-name,request"}));
    EXPECT_TRUE(log.has("TAVOMSG AdmobBannerController TAVOAdAdmobBannerController show with ban"));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::Loaded));

    EXPECT_TRUE(b->show(object, nullptr));
    EXPECT_TRUE(b->hide());
    EXPECT_TRUE(b->show(object, nullptr));  // the same view comes back
    const auto shows = ads.admob().calls().of("banner.show");
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].object, shows[1].object);

    EXPECT_TRUE(b->close());
    EXPECT_FALSE(controller("b")->Loaded());  // the view is gone: nothing to show until the next load
    EXPECT_FALSE(controller("b")->close());
    EXPECT_FALSE(controller("b")->hide());
    EXPECT_FALSE(b->show(object, nullptr));          // the placement finds nothing loaded...
    EXPECT_FALSE(controller("b")->show(object, b));  // ...and the unit's own show starts a load
    EXPECT_EQ(calls(), (Lines{"banner.create", "banner.load", "banner.show", "banner.hide", "banner.show",
                              "banner.destroy", "banner.create", "banner.load"}));
}

TEST_F(AdmobControllersTest, BannerReloadDestroysTheOldViewFirstAndReportsItsEvents) {
    startAll();
    ASSERT_TRUE(placement("b")->load(object, &listener));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::FailedToLoad, "No fill"));
    EXPECT_TRUE(log.has("TAVOMSG AdmobBannerController Banner onAdFailed message errcode No fill"));
    ASSERT_TRUE(placement("b")->load(object, &listener));  // after the error: a new view
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::Loaded));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::Opening));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::LeavingApplication));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::Closed));
    EXPECT_EQ(calls(),
              (Lines{"banner.create", "banner.load", "banner.destroy", "banner.create", "banner.load"}));
    const std::string R = "Admob-Banner reporter,unity|ad-id,ban|event-name,";
    EXPECT_EQ(reports(), (Lines{R + "request", R + "onAdFailed|event-value,errcode No fill", R + "request",
                                R + "onAdReady", R + "onAdShow", R + "onAdClick",
                                R + "onAdClosed|event-value,EventArgs"}));
    EXPECT_EQ(listener.events, (Lines{"loaded 2 b", "showed 2 b", "clicked 2 b", "finished 2 b"}));
    EXPECT_EQ(placement("b")->lastError(), std::optional<std::string>("errcode No fill"));
}

TEST_F(AdmobControllersTest, InterstitialIsLoadedOnlyWhileTheNetworkObjectIs) {
    startAll();
    tavo::AdvertPlacement* i = placement("i");
    EXPECT_FALSE(i->show(object, &listener));  // nothing loaded: nothing shown, no network call but the load
    ASSERT_TRUE(i->load(object, &listener));
    EXPECT_FALSE(controller("i")->Loaded());
    ASSERT_TRUE(raise(AdFormat::Interstitial, "int", AdmobEvent::Loaded));
    EXPECT_TRUE(controller("i")->Loaded());
    EXPECT_TRUE(i->show(object, &listener));
    EXPECT_FALSE(controller("i")->Loaded());  // shown once: used up
    ASSERT_TRUE(raise(AdFormat::Interstitial, "int", AdmobEvent::Opening));
    ASSERT_TRUE(raise(AdFormat::Interstitial, "int", AdmobEvent::LeavingApplication));
    ASSERT_TRUE(raise(AdFormat::Interstitial, "int", AdmobEvent::Closed));
    EXPECT_TRUE(controller("i")->close());

    EXPECT_EQ(calls(), (Lines{"interstitial.create", "interstitial.load", "interstitial.show"}));
    EXPECT_EQ(listener.events, (Lines{"loaded 3 i", "showed 3 i", "clicked 3 i", "finished 3 i"}));
    for (const char* line :
         {"TAVOAdAdmobInterstitialController load with int", "Interstitial onInteractionAdLoad",
          "Interstitial onAdShow", "Interstitial onAdLeftApplication", "Interstitial onAdClosed"})
        EXPECT_TRUE(log.has(std::string("TAVOMSG AdmobIntersController ") + line)) << line;
    EXPECT_EQ(reports().back(),
              "Admob-Interstitial reporter,unity|ad-id,int|event-name,onAdClosed|event-value,AdClosed");
}

TEST_F(AdmobControllersTest, RewardedReplacesItsObjectWithoutDestroyingIt) {
    startAll();
    tavo::AdvertPlacement* r = placement("r");
    ASSERT_TRUE(r->load(object, &listener));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::FailedToLoad, "timeout"));
    ASSERT_TRUE(r->load(object, &listener));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::Loaded));
    ASSERT_TRUE(r->show(object, nullptr));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::Opening));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::EarnedReward));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::Closed));
    ASSERT_TRUE(raise(AdFormat::Rewarded, "rew", AdmobEvent::FailedToShow, "expired"));

    // The failed show is an error, after which a fresh ad is loaded.
    EXPECT_EQ(calls(), (Lines{"rewarded.create", "rewarded.load", "rewarded.create", "rewarded.load",
                              "rewarded.show", "rewarded.create", "rewarded.load"}));
    EXPECT_EQ(listener.events, (Lines{"loaded 5 r", "showed 5 r", "rewarded 5 r", "finished 5 r"}));
    EXPECT_TRUE(log.has("TAVOMSG AdmobRewaredController RewardVideo onError message timeout"));
    EXPECT_TRUE(log.has("TAVOMSG AdmobRewaredController Rewardvideo onAdReward"));
    EXPECT_TRUE(log.has("TAVOMSG AdmobRewaredController Rewardvideo onErrorShow message expired"));
    EXPECT_EQ(controller("r")->state(), tavo::AdvertBaseController::STATE_LOADING);
    EXPECT_EQ(controller("r")->lastError(), std::optional<std::string>("expired"));
    const Lines rep = reports();
    EXPECT_EQ(rep.at(rep.size() - 4), "Admob-RewardVideo reporter,unity|ad-id,rew|event-name,onAdRewarded");
    EXPECT_EQ(rep.at(rep.size() - 2),
              "Admob-RewardVideo reporter,unity|ad-id,rew|event-name,onAdFailed|event-value,expired");
}

TEST_F(AdmobControllersTest, DebugModeLoadsTheNetworksTestUnits) {
    startAll(true);
    for (const char* p : {"b", "i", "r"}) ASSERT_TRUE(placement(p)->load(object, &listener));
    const auto& all = ads.admob().calls().all();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].unit, std::optional<std::string>("ca-app-pub-3940256099942544/6300978111"));
    EXPECT_EQ(all[2].unit, std::optional<std::string>("ca-app-pub-3940256099942544/1033173712"));
    EXPECT_EQ(all[4].unit, std::optional<std::string>("ca-app-pub-3940256099942544/1033173712"));
    EXPECT_EQ(controller("i")->id(), std::optional<std::string>("int"));
}

// A listener that closes the banner placement the moment it has loaded: the view is let go of from inside
// its own event.
class ClosingListener : public testsupport::RecordingAdvertListener {
  public:
    tavo::AdvertPlacement* placement = nullptr;
    void onAdLoaded(int32_t type, const std::string& position) override {
        RecordingAdvertListener::onAdLoaded(type, position);
        placement->close();
        placement->load(tavo::platform::SceneObject{}, nullptr);
    }
};

TEST_F(AdmobControllersTest, AListenerMayCloseAndReloadFromInsideTheLoadedEvent) {
    startAll();
    ClosingListener closing;
    closing.placement = placement("b");
    ASSERT_TRUE(placement("b")->load(object, &closing));
    ASSERT_TRUE(raise(AdFormat::Banner, "ban", AdmobEvent::Loaded));
    ASSERT_TRUE(placement("b")->close());
    EXPECT_EQ(closing.events, (Lines{"loaded 2 b"}));
    EXPECT_EQ(calls(), (Lines{"banner.create", "banner.load", "banner.destroy", "banner.create",
                              "banner.load", "banner.destroy"}));
}

// Holds each full-screen ad on screen until the test ends it.
class HoldingPresenter : public tavo::platform::AdPresenter {
  public:
    void presentFullScreen(const tavo::platform::AdDisplay&, tavo::platform::AdPresentation p) override {
        shown.push_back(p);
    }
    void showBanner(const tavo::platform::AdDisplay&, tavo::platform::BannerSide) override {}
    void hideBanner(const tavo::platform::AdDisplay&) override {}
    std::vector<tavo::platform::AdPresentation> shown;
};

TEST_F(AdmobControllersTest, AnInterstitialReloadedWhileOnScreenStillReportsItsClose) {
    // Sandbox networks: the ad on screen ends when the presenter says so, after the reload replaced it.
    tavo::platform::SandboxSettings settings;
    settings.loadLatencySeconds = 0;
    tavo::platform::AdNetworks sandbox(settings);
    sandbox.setLogging(false);
    HoldingPresenter presenter;
    sandbox.setPresenter(&presenter);
    tavo::platform::Services s = tavo::platform::services();
    s.ads = &sandbox;
    tavo::platform::install(s);

    start(
        adConfig({placeEntry("i", "Interstitial", {adEntry("Admob", "int", 0, 1)})}));  // reload after 1 show
    ASSERT_TRUE(placement("i")->load(object, &listener));
    sandbox.deliverPending();
    ASSERT_TRUE(placement("i")->show(object, nullptr));
    sandbox.deliverPending();  // opening: the show limit starts a new load at once
    ASSERT_EQ(sandbox.admob().calls().count("interstitial.create"), 2u);
    EXPECT_EQ(sandbox.admob().calls().count("interstitial.destroy"), 0u);  // still on screen
    sandbox.deliverPending();                                              // the new ad loaded
    ASSERT_EQ(presenter.shown.size(), 1u);
    ASSERT_TRUE(presenter.shown[0].finish(tavo::platform::AdEnding::Completed));
    sandbox.deliverPending();

    EXPECT_EQ(listener.events, (Lines{"loaded 3 i", "showed 3 i", "loaded 3 i", "finished 3 i"}));
    EXPECT_EQ(sandbox.admob().calls().count("interstitial.destroy"), 1u);  // ended once it closed
    EXPECT_TRUE(controller("i")->Loaded());

    tavo::SdkStateReset::resetAll();  // before the sandbox networks go
}
