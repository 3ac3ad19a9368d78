// The controller factory: which controller each network and placement type gets, and every refusal.

#include <gtest/gtest.h>

#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"

using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

namespace {
const std::string P = "TAVOMSG AdvertPlacement adver ";
}

class ControllerFactoryTest : public testsupport::MediationFixture {
  protected:
    Lines namesOf(const std::string& placementName) {
        Lines out;
        for (const auto& c : placement(placementName)->controllers())
            out.push_back(c->Name() + " " + std::to_string(c->type()) + " " + c->EventTagName());
        return out;
    }
};

TEST_F(ControllerFactoryTest, EachNetworkAndTypeGetsItsController) {
    const std::vector<std::string> all{adEntry("TopOn", "t"), adEntry("Admob", "a"), adEntry("Unity", "u")};
    start(adConfig({placeEntry("banner", "Banner", all), placeEntry("inter", "Interstitial", all),
                    placeEntry("full", "FullVideo", all), placeEntry("reward", "RewardVideo", all)}));
    EXPECT_EQ(namesOf("banner"),
              (Lines{"TopOnBannerController adver 2 TopOn-Banner", "AdmobBannerController 2 Admob-Banner",
                     "UnityBannerController adver 2 Unity-Banner"}));
    const Lines interstitials{"TopOnIntersController adver 3 TopOn-Interstitial",
                              "AdmobIntersController 3 Admob-Interstitial",
                              "UnityIntersController adver 3 Unity-Interstitial"};
    EXPECT_EQ(namesOf("inter"), interstitials);
    EXPECT_EQ(namesOf("full"), interstitials);  // a full-video placement holds interstitial controllers
    EXPECT_EQ(placement("full")->Type(), 6);
    EXPECT_EQ(namesOf("reward"), (Lines{"TopOnRewaredController adver 5 TopOn-RewardVideo",
                                        "AdmobRewaredController 5 Admob-RewardVideo",
                                        "UnityRewardController adver 5 Unity-RewardVideo"}));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ControllerFactoryTest, RefusalsLeaveThePlacementRegistered) {
    start(R"({"vendorList":[{"name":"Admob","appid":"ca"},{"name":"Unity"},{"name":"vivo","appid":"v"}],
              "placeList":[)" +
          placeEntry("splash", "Splash", {adEntry("Admob", "a"), adEntry("Unity", "u")}) + "," +
          placeEntry("odd", "Interstitial",
                     {adEntry("Unity", "u"), adEntry("TopOn", "t"), adEntry("vivo", "v"),
                      R"({"adid":"x","loadSecond":0,"showTimes":0})",
                      R"({"source":"","loadSecond":0,"showTimes":0})", adEntry("Admob", "kept")}) +
          "]}");
    EXPECT_EQ(log.errors(),
              (Lines{"TAVOMSG AdvertManager initVendor unknow adname vivo",
                     P + "addAdvertController Admob unknow type 1", P + "addAdvertController not init",
                     P + "addAdvertController not init", P + "addAdvertController not init",
                     P + "addAdvertController unknow source vivo", P + "addAdvertController param invalid",
                     P + "addAdvertController param invalid"}));
    EXPECT_TRUE(placement("splash")->controllers().empty());
    ASSERT_EQ(placement("odd")->controllers().size(), 1u);
    EXPECT_EQ(placement("odd")->controllers()[0]->id(), std::optional<std::string>("kept"));
}

TEST_F(ControllerFactoryTest, DirectCallsAreCheckedLikeTheConfiguration) {
    start(adConfig({placeEntry("p", "Interstitial", {})}));
    tavo::AdvertPlacement* p = placement("p");
    p->addAdvertController(
        tavo::platform::parseJson(R"({"adid":"a","loadSecond":"x","showTimes":1})").value(),
        std::string("Admob"));
    p->addAdvertController(tavo::platform::parseJson("[]").value(), std::string("Admob"));
    p->addAdvertController(tavo::platform::parseJson(R"({"adid":"a","loadSecond":1,"showTimes":1})").value(),
                           std::string("Admob"));
    EXPECT_EQ(log.count(P + "addAdvertController Admob ad needs integer loadSecond and showTimes"), 2);
    EXPECT_EQ(p->controllers().size(), 1u);
}
