// resetSdk and SdkStateScope: after a reset every static class of the SDK reads as it does at process start,
// however much of its state a run had set.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertDisplay.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOSettings.h"

using tavo::AdvertManager;
using tavo::TAVOLocalization;
using tavo::TAVOManager;
using tavo::TAVOSettings;
using namespace testsupport;

namespace {

const char* GBCFG = R"({"appname": "Ring Roll", "appdesc": "Rings", "channel": "store", "debug": true,
    "uselocal": true, "advertparam_levelend_it_lowerlevel": "5",
    "advertparam_levelend_it_levelcoolingtime": "30"})";

class SdkReset : public MediationFixture {
  protected:
    SdkReset() {
        writePackaged("gbcfg.json", GBCFG);
        writeResource("localizations/tavostring.txt", "");
        writeResource("localizations/string.txt", "title | Title | 标题\n");
        prefs.setString(
            "adconfig",
            adConfig({placeEntry("levelend_it", "Interstitial", {adEntry("TopOn", "topon-it")}),
                      placeEntry("random_it", "Interstitial",
                                 {adEntry("Admob", "a1"), adEntry("Admob", "a2"), adEntry("Unity", "u1")},
                                 "Random")}));
    }

    // The random play model's next draws.
    static std::vector<int32_t> draws() {
        tavo::AdvertPlacement* placement = AdvertManager::Instance()->getPlacement("random_it");
        std::vector<int32_t> out;
        for (int i = 0; i < 24; ++i) out.push_back(placement->CurrentShowIndexByShowType());
        return out;
    }

    // How many native classes the bridge has handed out.
    int classes() const { return bridge.classesCreated; }
};

}  // namespace

TEST_F(SdkReset, EveryStaticClassReadsAsAtProcessStart) {
    // The first run of the process, as far as the random play model's generator goes (it is seeded from
    // the clock on first use).
    const int64_t startTicks = clock.nowTicks();
    ASSERT_TRUE(TAVOManager::init());
    const std::vector<int32_t> firstDraws = draws();

    // A run sets every piece of state through the public calls.
    device.language = tavo::platform::SystemLanguage::Chinese;
    ASSERT_EQ(TAVOLocalization::getString("title"), "标题");
    tavo::AdvertPlacement::seedRandom(777);
    ASSERT_NE(draws(), firstDraws);
    TAVOManager::getAJClass();
    tavo::TAVOReport::m_AJClass();
    for (int level = 1; level <= static_cast<int>(TAVOManager::LEVEL_TIMES_KEPT); ++level)
        TAVOManager::levelStart({}, std::to_string(level), level, "0");
    clock.advanceSeconds(5);
    ASSERT_EQ(TAVOManager::getAdvertParamLowestLevel("levelend_it"), 5);
    ASSERT_TRUE(TAVOManager::ifAdvertShowCooled("levelend_it"));
    TAVOManager::setAdvertShowCoolingTime("levelend_it");
    ASSERT_FALSE(TAVOManager::ifAdvertShowCooled("levelend_it"));
    TAVOSettings::Values settings;
    settings.shareSubject = "set by the run";
    TAVOSettings::set(settings);
    tavo::setAdScreenWidthSource([] { return 1080; });
    ASSERT_EQ(tavo::AdvertTopOnBannerController::screenWidthPixels(), 1080);
    ASSERT_NE(ads.topOn().interstitial().listener(), nullptr);  // the TopOn router
    ASSERT_TRUE(TAVOManager::ifInit());
    ASSERT_EQ(TAVOManager::channel(), "store");

    tavo::resetSdk();

    // TAVOManager: no configuration, no manager, nothing cached.
    EXPECT_FALSE(TAVOManager::ifInit());
    EXPECT_EQ(TAVOManager::adManager(), nullptr);
    EXPECT_EQ(TAVOManager::appname(), "");
    EXPECT_EQ(TAVOManager::appdesc(), "");
    EXPECT_EQ(TAVOManager::channel(), "");
    EXPECT_FALSE(TAVOManager::ifDebug());
    EXPECT_FALSE(TAVOManager::ifLocal());
    EXPECT_EQ(TAVOManager::getGBConfigString("appname"), std::nullopt);
    int before = classes();
    TAVOManager::getAJClass();
    EXPECT_EQ(classes(), before + 1);
    before = classes();
    tavo::TAVOReport::m_AJClass();  // TAVOReport's own
    EXPECT_EQ(classes(), before + 1);
    // The level times: a level started in the last run has none, the last level number is 0, and the
    // latest LEVEL_TIMES_KEPT starts are kept counting from the reset.
    EXPECT_EQ(TAVOManager::getLevelDuration("7"), "0");
    bridge.calls.clear();
    TAVOManager::levelFailure({}, std::nullopt, -1, "0", "0", false);
    EXPECT_EQ(reportedNames().back(), "level0_fail");
    TAVOManager::levelStart({}, "1", 1, "0");
    clock.advanceSeconds(2);
    EXPECT_EQ(TAVOManager::getLevelDuration("1"), "2000");

    // TAVOLocalization: the tables and the language are read again.
    writeResource("localizations/string.txt", "title | New title | 新标题\n");
    device.language = tavo::platform::SystemLanguage::English;
    EXPECT_EQ(TAVOLocalization::CurrentLanguage(), TAVOLocalization::STRING_ENGLISH);
    EXPECT_EQ(TAVOLocalization::getString("title"), "New title");

    // TAVOSettings: read from the packaged file (there is none: the defaults).
    EXPECT_EQ(TAVOSettings::current().shareSubject, TAVOSettings::DEFAULT_SHARE_SUBJECT);
    EXPECT_EQ(TAVOSettings::current().configServer, TAVOSettings::DEFAULT_CONFIG_SERVER);

    // The ad mediation: no manager, no TopOn router listening, the default screen width.
    EXPECT_EQ(ads.topOn().interstitial().listener(), nullptr);
    EXPECT_EQ(tavo::AdvertTopOnBannerController::screenWidthPixels(),
              tavo::AdvertTopOnBannerController::DEFAULT_SCREEN_WIDTH_PIXELS);
    log.clear();
    EXPECT_EQ(AdvertManager::Instance(), nullptr);
    EXPECT_TRUE(log.has("TAVOMSG AdvertManager getInstance return null"));

    // A new start-up on another configuration: the rules are read from it (they are read once per process),
    // the cooling table is empty, the generator starts as in the first run.
    writePackaged("gbcfg.json", R"({"advertparam_levelend_it_lowerlevel": "9",
        "advertparam_levelend_it_levelcoolingtime": "30"})");
    clock.set(startTicks);
    ASSERT_TRUE(TAVOManager::init());
    EXPECT_EQ(TAVOManager::getAdvertParamLowestLevel("levelend_it"), 9);
    EXPECT_TRUE(TAVOManager::ifAdvertShowCooled("levelend_it"));
    EXPECT_EQ(draws(), firstDraws);
    EXPECT_NE(ads.topOn().interstitial().listener(), nullptr);
}

TEST_F(SdkReset, ScopeResetsOnEntryAndOnExit) {
    TAVOSettings::Values settings;
    settings.shareSubject = "before the scope";
    TAVOSettings::set(settings);
    {
        tavo::SdkStateScope scope;
        EXPECT_EQ(TAVOSettings::current().shareSubject, TAVOSettings::DEFAULT_SHARE_SUBJECT);
        ASSERT_TRUE(TAVOManager::init());
    }
    EXPECT_FALSE(TAVOManager::ifInit());
    EXPECT_EQ(TAVOManager::adManager(), nullptr);
}

TEST_F(SdkReset, ScopeEndedByAnExceptionLeavesNothingBehind) {
    try {
        tavo::SdkStateScope scope;
        ASSERT_TRUE(TAVOManager::init());
        TAVOManager::levelStart({}, "3", 3, "0");
        throw std::runtime_error("the run fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(TAVOManager::ifInit());
    EXPECT_EQ(TAVOManager::appname(), "");
    clock.advanceSeconds(1);
    EXPECT_EQ(TAVOManager::getLevelDuration("3"), "0");
}
