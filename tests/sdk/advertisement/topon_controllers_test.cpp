// TopOn controllers against the scripted TopOn client.

#include <gtest/gtest.h>

#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::platform::TopOnBannerEvent;
using tavo::platform::TopOnInterstitialEvent;
using tavo::platform::TopOnRewardedEvent;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

class TopOnControllersTest : public testsupport::MediationFixture {
  protected:
    void startBanner(const std::string& extra = R"("bannerPosition":"TopCenter")") {
        start(adConfig({placeEntry("b", "Banner", {adEntry("TopOn", "tb", 0, 0, extra)})}));
        forget();
    }
    Lines calls() { return ads.topOn().calls().operations(); }
    std::vector<tavo::platform::AdCall> callsOf(const char* op) { return ads.topOn().calls().of(op); }
    void banner(TopOnBannerEvent e, const std::string& unit = "tb") {
        ads.topOn().banner().raise(e, unit, {"7", "no ad"});
        deliver();
    }

    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

TEST_F(TopOnControllersTest, BannerShowsItselfOnceLoadedAtItsPosition) {
    tavo::AdvertTopOnBannerController::setScreenWidthSource([] { return 1080; });
    startBanner();
    ASSERT_TRUE(placement("b")->load(object, &listener));
    ASSERT_TRUE(placement("b")->load(object, &listener));
    placement("b")->showWhenLoaded();  // the game asked for the banner before it loaded
    EXPECT_EQ(calls(), (Lines{"banner.load"}));
    EXPECT_EQ(callsOf("banner.load").at(0).detail, "banner_ad_size=1080x200 pixels");
    EXPECT_TRUE(log.has("TAVOMSG TopOnBannerController adver TAVOTopOnBannerController load with tb"));
    banner(TopOnBannerEvent::Loaded);
    EXPECT_EQ(calls(), (Lines{"banner.load", "banner.show"}));
    EXPECT_EQ(callsOf("banner.show").at(0).detail, "top");
    for (auto e :
         {TopOnBannerEvent::Impression, TopOnBannerEvent::Clicked, TopOnBannerEvent::AutoRefreshed,
          TopOnBannerEvent::AutoRefreshFailed, TopOnBannerEvent::Closed, TopOnBannerEvent::CloseButtonTapped})
        banner(e);
    EXPECT_EQ(listener.events, (Lines{"loaded 2 b", "clicked 2 b", "finished 2 b", "finished 2 b"}));
    const std::string T = "TAVOMSG TopOnBannerController adver ";
    EXPECT_TRUE(log.has(T + "Developer callback onAdImpress :tb"));
    EXPECT_TRUE(log.has(T + "Banner HandleOnAdLeavingApplication message"));
    EXPECT_TRUE(log.has(T + "Developer callback onAdAutoRefresh :tb"));
    EXPECT_TRUE(log.has(T + "Developer callback onAdAutoRefreshFail : tb--code:7--msg:no ad"));
    const Lines rep = reports();
    EXPECT_EQ(rep.at(rep.size() - 2),
              "TopOn-Banner reporter,unity|ad-id,tb|event-name,onAdClosed|event-value,onAdClose");
    EXPECT_EQ(rep.back(),
              "TopOn-Banner reporter,unity|ad-id,tb|event-name,onAdClosed|event-value,onAdCloseButtonTapped");
}

TEST_F(TopOnControllersTest, BannerPositionIsTopOnlyForExactlyTopCenter) {
    struct Case {
        std::string extra;
        const char* side;
    };
    for (const Case& k :
         {Case{R"("bannerPosition":"TopCenter")", "top"}, Case{"", "bottom"},
          Case{R"("bannerPosition":"BottomCenter")", "bottom"},
          Case{R"("bannerPosition":"topcenter")", "bottom"}, Case{R"("bannerPosition":1)", "bottom"}}) {
        SCOPED_TRACE(k.extra);
        tavo::SdkStateReset::resetAll();
        startBanner(k.extra);
        ASSERT_TRUE(placement("b")->load(object, &listener));
        placement("b")->showWhenLoaded();
        banner(TopOnBannerEvent::Loaded);
        ASSERT_EQ(callsOf("banner.show").size(), 1u);
        EXPECT_EQ(callsOf("banner.show").at(0).detail, k.side);
    }
}

TEST_F(TopOnControllersTest, LoadAndShowAsksTheNetworkToShowTwice) {
    startBanner();
    ASSERT_TRUE(placement("b")->loadAndShow(object, &listener));
    banner(TopOnBannerEvent::Loaded);
    EXPECT_EQ(calls(), (Lines{"banner.load", "banner.show", "banner.show"}));
}

TEST_F(TopOnControllersTest, HiddenBannerComesBackWithoutANewPosition) {
    startBanner();
    ASSERT_TRUE(placement("b")->load(object, &listener));
    placement("b")->showWhenLoaded();
    banner(TopOnBannerEvent::Loaded);
    ads.clearCalls();
    EXPECT_TRUE(placement("b")->hide());
    EXPECT_FALSE(placement("b")->show(object, nullptr));
    EXPECT_TRUE(placement("b")->show(object, nullptr));
    EXPECT_EQ(calls(), (Lines{"banner.hide", "banner.showAgain", "banner.show"}));

    // Hidden, then closed, then loaded anew: the load alone shows nothing (the game hid it); asked for
    // again, the banner finds the mark and only shows it again.
    ads.clearCalls();
    EXPECT_TRUE(placement("b")->hide());
    EXPECT_TRUE(placement("b")->close());
    auto* c = static_cast<tavo::AdvertTopOnBannerController*>(controller("b"));
    EXPECT_TRUE(c->ifHided());
    EXPECT_EQ(c->state(), tavo::AdvertBaseController::STATE_LOADED);  // close leaves the state
    banner(TopOnBannerEvent::LoadFailed);
    ASSERT_TRUE(placement("b")->load(object, &listener));
    banner(TopOnBannerEvent::Loaded);
    EXPECT_EQ(calls(), (Lines{"banner.hide", "banner.remove", "banner.load"}));
    placement("b")->showWhenLoaded();
    ASSERT_TRUE(placement("b")->load(object, &listener));
    banner(TopOnBannerEvent::Loaded);
    EXPECT_EQ(calls(),
              (Lines{"banner.hide", "banner.remove", "banner.load", "banner.load", "banner.showAgain"}));
    EXPECT_FALSE(c->ifHided());
    EXPECT_TRUE(log.has("TAVOMSG TopOnBannerController adver Banner onAdFailed message no ad"));
}

TEST_F(TopOnControllersTest, EachControllerHearsOnlyItsOwnPlacementId) {
    start(adConfig({placeEntry("one", "Interstitial", {adEntry("TopOn", "t1")}),
                    placeEntry("two", "Interstitial", {adEntry("TopOn", "t2")}),
                    placeEntry("twin", "Interstitial", {adEntry("TopOn", "t2")})}));
    for (const char* p : {"one", "two", "twin"}) ASSERT_TRUE(placement(p)->load(object, &listener));
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "t1");
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::LoadFailed, "t2", {"3", "No fill"});
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "elsewhere");
    deliver();
    EXPECT_EQ(controller("one")->state(), tavo::AdvertBaseController::STATE_LOADED);
    EXPECT_EQ(controller("two")->state(), tavo::AdvertBaseController::STATE_ERROR);
    EXPECT_EQ(controller("twin")->state(),
              tavo::AdvertBaseController::STATE_ERROR);  // same unit, same events
    EXPECT_EQ(listener.events, (Lines{"loaded 3 one"}));
    EXPECT_TRUE(
        log.has("TAVOMSG TopOnRouter adver TopOn interstitial event for placement id elsewhere that no "
                "controller has, dropped"));
}

TEST_F(TopOnControllersTest, InterstitialEventsAndTheOnesThatOnlyLog) {
    start(adConfig({placeEntry("i", "Interstitial", {adEntry("TopOn", "ti")})}));
    forget();
    ASSERT_TRUE(placement("i")->load(object, &listener));
    EXPECT_FALSE(controller("i")->Loaded());
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::Loaded, "ti");
    deliver();
    ASSERT_TRUE(placement("i")->show(object, nullptr));
    EXPECT_FALSE(controller("i")->Loaded());  // the network used the ad up
    for (auto e : {TopOnInterstitialEvent::Shown, TopOnInterstitialEvent::VideoStarted,
                   TopOnInterstitialEvent::VideoEnded, TopOnInterstitialEvent::VideoFailed,
                   TopOnInterstitialEvent::Clicked, TopOnInterstitialEvent::Closed})
        ads.topOn().interstitial().raise(e, "ti", {"9", "bad"});
    deliver();
    EXPECT_EQ(calls(), (Lines{"interstitial.load", "interstitial.show"}));
    EXPECT_EQ(listener.events, (Lines{"loaded 3 i", "showed 3 i", "clicked 3 i", "finished 3 i"}));
    EXPECT_EQ(controller("i")->state(), tavo::AdvertBaseController::STATE_LOADED);
    // A failed show is an error: the unit loads a fresh ad.
    ads.topOn().interstitial().raise(TopOnInterstitialEvent::ShowFailed, "ti", {"9", "bad"});
    deliver();
    EXPECT_EQ(calls(), (Lines{"interstitial.load", "interstitial.show", "interstitial.load"}));
    EXPECT_EQ(controller("i")->state(), tavo::AdvertBaseController::STATE_LOADING);
    EXPECT_EQ(reports().at(reports().size() - 2),
              "TopOn-Interstitial reporter,unity|ad-id,ti|event-name,onAdFailed|event-value,bad");
    const std::string T = "TAVOMSG TopOnIntersController adver ";
    for (const char* line :
         {"TAVOTopOnInterstitialController load with ti", "Interstitial onInteractionAdLoad ti",
          "Interstitial onAdShow ti", "Developer callback onInterstitialAdStartPlayingVideo :ti",
          "Developer callback onInterstitialAdEndPlayingVideo :ti",
          "Developer callback onInterstitialAdFailedToPlayVideo :ti--code:9--msg:bad",
          "Developer callback onInterstitialAdFailedToShow :ti", "Interstitial onAdLeftApplication ti",
          "Interstitial onAdClosed ti"})
        EXPECT_TRUE(log.has(T + line)) << line;
}

TEST_F(TopOnControllersTest, RewardComesOnlyFromTheRewardEvent) {
    start(adConfig({placeEntry("r", "RewardVideo", {adEntry("TopOn", "tr")})}));
    ASSERT_TRUE(placement("r")->load(object, &listener));
    ads.topOn().rewarded().raise(TopOnRewardedEvent::Loaded, "tr");
    deliver();
    ASSERT_TRUE(placement("r")->show(object, nullptr));
    for (auto e : {TopOnRewardedEvent::PlayStarted, TopOnRewardedEvent::PlayEnded, TopOnRewardedEvent::Reward,
                   TopOnRewardedEvent::Closed})
        ads.topOn().rewarded().raise(e, "tr");
    ads.topOn().rewarded().raise(TopOnRewardedEvent::Closed, "tr", {}, true);  // the flag grants nothing
    ads.topOn().rewarded().raise(TopOnRewardedEvent::PlayFailed, "tr", {"1", "broken"});
    deliver();
    EXPECT_EQ(listener.events,
              (Lines{"loaded 5 r", "showed 5 r", "rewarded 5 r", "finished 5 r", "finished 5 r"}));
    EXPECT_EQ(controller("r")->state(), tavo::AdvertBaseController::STATE_LOADING);  // failed: loads anew
    const std::string T = "TAVOMSG TopOnRewaredController adver ";
    EXPECT_TRUE(log.has(T + "TAVOTopOnRewardVideoController ID tr isLoaded called state 2"));
    EXPECT_TRUE(log.has(T + "Developer onRewardedVideoAdPlayEnd------ tr"));
    EXPECT_TRUE(log.has(T + "Rewardvideo onAdReward tr"));
    EXPECT_TRUE(log.has(T + "Rewardvideo onErrorShow message broken"));
    const Lines rep = reports();
    EXPECT_EQ(rep.at(rep.size() - 4),
              "TopOn-RewardVideo "
              "reporter,unity|ad-id,tr|event-name,onAdClosed|event-value,onRewardedVideoAdPlayClosed");
    EXPECT_EQ(rep.at(rep.size() - 2),
              "TopOn-RewardVideo reporter,unity|ad-id,tr|event-name,onAdFailed|event-value,broken");
    EXPECT_EQ(rep.back(), "TopOn-RewardVideo reporter,unity|ad-id,tr|event-name,request");
}
