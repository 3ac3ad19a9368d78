// The start-up ad sequences and closers of the fixed placements.

#include <gtest/gtest.h>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::AdvertManager;
using tavo::platform::AdFormat;
using tavo::platform::AdmobEvent;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

namespace {
const std::string M = "TAVOMSG AdvertManager ";
}

class StartupSequencesTest : public testsupport::MediationFixture {
  protected:
    tavo::platform::SceneObject object = scene.create();
    testsupport::RecordingAdvertListener listener;
};

TEST_F(StartupSequencesTest, MissingPlacementsLogTheirOwnLine) {
    AdvertManager* m = start(adConfig({}));
    log.clear();
    EXPECT_EQ(scheduler.start(m->LoadAndShowSplash(object, &listener)), 0u);  // ends within its first step
    scheduler.start(m->LoadSetupBanner(object, &listener));
    scheduler.start(m->LoadSetupInterstitial(object, &listener));
    EXPECT_FALSE(m->closeSplash());
    EXPECT_FALSE(m->CloseSetupBanner());
    EXPECT_EQ(log.texts(),
              (Lines{M + "LoadAndShowSplash can not find placement", M + "LoadBanner can not find placement",
                     M + "LoadSetupInterstitial can not find placement",
                     M + "closesplash can not find placement", M + "LoadBanner can not find placement"}));
    EXPECT_EQ(scheduler.size(), 0u);
}

TEST_F(StartupSequencesTest, InterstitialIsLoadedAndShownOnceItArrives) {
    AdvertManager* m =
        start(adConfig({placeEntry("setupinterstitial_position", "Interstitial", {adEntry("Admob", "si")})}));
    const tavo::platform::SequenceId id = scheduler.start(m->LoadSetupInterstitial(object, &listener));
    EXPECT_NE(id, 0u);  // waits one frame after the load-and-show
    EXPECT_EQ(ads.admob().calls().operations(),
              (Lines{"initialize", "interstitial.create", "interstitial.load"}));
    scheduler.resumeDue(0.016);
    EXPECT_FALSE(scheduler.running(id));

    ASSERT_TRUE(ads.admob().raise(AdFormat::Interstitial, "si", AdmobEvent::Loaded));
    deliver();
    EXPECT_EQ(ads.admob().calls().count("interstitial.show"), 1u);
    EXPECT_EQ(listener.events, (Lines{"loaded 3 setupinterstitial_position"}));
}

TEST_F(StartupSequencesTest, SplashAndBannerWithTheirClosers) {
    AdvertManager* m =
        start(adConfig({placeEntry("splash_position", "Splash", {}),
                        placeEntry("setupbanner_position", "Banner", {adEntry("TopOn", "sb")})}));
    log.clear();
    scheduler.start(m->LoadAndShowSplash(object, &listener));
    EXPECT_EQ(log.errors(), (Lines{"TAVOMSG AdvertPlacement adver load no controller "}));
    EXPECT_TRUE(m->closeSplash());

    scheduler.start(m->LoadSetupBanner(object, &listener));
    ads.topOn().banner().raise(tavo::platform::TopOnBannerEvent::Loaded, "sb");
    deliver();
    EXPECT_TRUE(m->CloseSetupBanner());
    EXPECT_EQ(ads.topOn().calls().operations(),
              (Lines{"setChannel", "setDebugLog", "init", "banner.setListener", "banner.load", "banner.show",
                     "banner.show", "banner.remove"}));
}

TEST_F(StartupSequencesTest, AListenerGoneBeforeTheSequenceStartsIsNotCalled) {
    AdvertManager* m =
        start(adConfig({placeEntry("setupinterstitial_position", "Interstitial", {adEntry("Admob", "si")})}));
    tavo::platform::FrameSequence sequence;
    {
        testsupport::RecordingAdvertListener gone;
        sequence = m->LoadSetupInterstitial(object, &gone);
    }
    scheduler.start(std::move(sequence));
    EXPECT_EQ(m->getPlacement(std::string("setupinterstitial_position"))->listener(), nullptr);
    ASSERT_TRUE(ads.admob().raise(AdFormat::Interstitial, "si", AdmobEvent::Loaded));
    deliver();  // the placement has no listener to tell: nothing is called
    EXPECT_EQ(ads.admob().calls().count("interstitial.show"), 1u);
}
