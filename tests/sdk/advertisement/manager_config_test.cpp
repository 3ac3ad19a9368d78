// The ad manager: where the configuration comes from, how it is applied (once, twice, a third time), what
// is skipped or refused, network registration and initialisation, and the manager's small services.

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "support/MediationFixture.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/adnetworks/AdNetworks.h"

using tavo::AdvertManager;
using testsupport::adConfig;
using testsupport::adEntry;
using testsupport::placeEntry;
using Lines = std::vector<std::string>;

namespace {
const std::string M = "TAVOMSG AdvertManager ";
const std::string ONE = adConfig({placeEntry("p", "Interstitial", {adEntry("Admob", "a1")})});
const std::string TWO = adConfig({placeEntry("q", "Banner", {adEntry("Unity", "ub")})});

std::vector<std::string> placementNames(const tavo::AdvertPlacementMap& map) {
    std::vector<std::string> out;
    for (const auto& p : map.inOrder()) out.push_back(p->Position());
    return out;
}
}  // namespace

class ManagerTest : public testsupport::MediationFixture {
  protected:
    AdvertManager* manager() { return AdvertManager::Instance(); }
};

TEST_F(ManagerTest, StartsFromTheStoredConfigurationElseThePackagedFile) {
    writePackaged("adcfg.json", TWO);
    prefs.setString("adconfig", ONE);
    AdvertManager* m = AdvertManager::getInstance(std::string("app"), std::string("desc"), false);
    EXPECT_EQ(log.texts().at(0), M + "Init config by " + ONE);
    EXPECT_NE(m->getPlacement(std::string("p")), nullptr);
    EXPECT_EQ(m->getPlacement(std::string("q")), nullptr);

    log.clear();
    prefs.setString("adconfig", "");  // empty counts as absent
    EXPECT_EQ(AdvertManager::getInstance(std::nullopt, std::nullopt, true), m);
    EXPECT_EQ(log.texts().at(0), M + "getPreferenceString from Resources");
    EXPECT_EQ(log.texts().at(1), M + "Init config by " + TWO);
    EXPECT_NE(m->getPlacement(std::string("q")), nullptr);
    EXPECT_EQ(m->AppName(), std::optional<std::string>("app"));  // null keeps the name
    EXPECT_FALSE(m->ifDebug());                                  // fixed at creation
}

// A stored copy the manager cannot use must not leave the game without ads: the packaged file is applied,
// with the error line; the stored copy stays for the next refresh to replace.
TEST_F(ManagerTest, RefusedStoredConfigurationFallsBackToThePackagedFile) {
    writePackaged("adcfg.json", TWO);
    for (const std::string& stored : {std::string("{not json"), std::string(R"({"placeList":[]})"),
                                      std::string(R"({"vendorList":[]})")}) {
        SCOPED_TRACE(stored);
        tavo::SdkStateReset::resetAll();
        log.clear();
        prefs.setString("adconfig", stored);
        AdvertManager* m = AdvertManager::getInstance(std::string("app"), std::string("desc"), false);
        EXPECT_NE(m->getPlacement(std::string("q")), nullptr);
        EXPECT_TRUE(log.has(M + "Init config stored adconfig refused, using the packaged adcfg.json"));
        EXPECT_EQ(prefs.getString("adconfig", std::nullopt), std::optional<std::string>(stored));
    }
}

// "The string of" a JSON integer is its decimal text: a numeric app id or unit id is an id, not null.
TEST_F(ManagerTest, NumericIdsAreTheirDecimalText) {
    start(R"({"vendorList":[{"name":"Unity","appid":5318207},{"name":"Admob","appid":-3}],
              "placeList":[{"name":"p","type":"Interstitial","launchTime":0,"show":true,
                            "adList":[{"source":"Unity","adid":42,"loadSecond":0,"showTimes":0},
                                      {"source":"Admob","adid":1.5,"loadSecond":0,"showTimes":0}]}]})");
    EXPECT_EQ(manager()->getAppId(std::string("Unity")), std::optional<std::string>("5318207"));
    EXPECT_EQ(manager()->getAppId(std::string("Admob")), std::optional<std::string>("-3"));
    EXPECT_EQ(ads.unityAds().gameId(), std::optional<std::string>("5318207"));
    ASSERT_EQ(placement("p")->controllers().size(), 2u);
    EXPECT_EQ(controller("p", 0)->ID(), std::optional<std::string>("42"));
    EXPECT_EQ(controller("p", 1)->ID(), std::nullopt);  // not an integer
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ManagerTest, NoConfigurationAnywhereLeavesAManagerWithoutPlacements) {
    EXPECT_EQ(AdvertManager::Instance(), nullptr);
    EXPECT_EQ(log.errors(), (Lines{M + "getInstance return null"}));
    log.clear();
    AdvertManager* m = AdvertManager::getInstance(std::string("n"), std::string("d"), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(log.texts(),
              (Lines{M + "getPreferenceString from Resources", M + "Init config can not find config"}));
    EXPECT_TRUE(m->placementList().empty());
    EXPECT_EQ(m->MinValidLaunchtime(), -1);
    EXPECT_TRUE(m->ifDebug());
    EXPECT_TRUE(std::filesystem::is_directory(m->localPath()));
    EXPECT_EQ(std::filesystem::path(m->localPath()), data.path() / "Tavo/");
}

TEST_F(ManagerTest, RefusalsOfTheWholeConfiguration) {
    struct Case {
        const char* text;
        const char* error;
        std::size_t networkCalls;  // TopOn's set-up calls made before the refusal
    };
    for (const Case& k : {
             Case{R"([1,2])", "libInitByJConfig config refused, not a JSON object: ", 0},
             Case{R"({"placeList":[]})", "libInitByJConfig vendorlist null", 0},
             Case{R"({"vendorList":{"name":"TopOn"},"placeList":[]})",
                  "libInitByJConfig vendorlist is not an array", 0},
             Case{R"({"vendorList":[{"name":"TopOn","appid":"a|b"}]})", "libInitByJConfig placelist null", 3},
             Case{R"({"vendorList":[{"name":"TopOn","appid":"a|b"}],"placeList":"p"})",
                  "libInitByJConfig placelist is not an array", 3},
         }) {
        SCOPED_TRACE(k.text);
        AdvertManager* m = start("{}");
        forget();
        EXPECT_FALSE(m->libInitByJConfigText(k.text));
        ASSERT_FALSE(log.errors().empty());
        EXPECT_EQ(log.errors().back().rfind(M + k.error, 0), 0u) << log.errors().back();
        EXPECT_EQ(ads.topOn().calls().all().size(), k.networkCalls);
        EXPECT_TRUE(m->placementList().empty());
    }
    EXPECT_FALSE(manager()->libInitByJConfig(tavo::platform::JsonObject{}));
    EXPECT_EQ(log.errors().back(), M + "libInitByJConfig param null");
}

TEST_F(ManagerTest, BadEntriesAreSkippedByNameAndTheRestIsBuilt) {
    const std::string cfg =
        R"({"vendorList":[7,{"name":"Admob","appid":"ca"},{"name":3,"appid":"x"}],"placeList":[
        "oops",
        {"name":"noLaunch","type":"Interstitial","show":true,"adList":[]},
        {"name":"badLaunch","type":"Interstitial","launchTime":"soon","show":true},
        {"name":"badShow","type":"Interstitial","launchTime":0,"show":"yes"},
        {"name":"good","type":"Interstitial","launchTime":0,"show":true,"adList":[
            [1],
            {"source":"Admob","adid":"nols","showTimes":1},
            {"source":"Admob","adid":"badst","loadSecond":10,"showTimes":1.5},
            {"source":"Admob","adid":"ok","loadSecond":"10","showTimes":1}]},
        {"name":"flatAds","type":"Banner","launchTime":0,"show":true,"adList":{"source":"Admob"}}]})";
    AdvertManager* m = start(cfg);
    EXPECT_EQ(
        log.errors(),
        (Lines{
            M + "libInitByJConfig vendorList[0] is not an object, skipped", M + "initVendor error source",
            M + "libInitByJConfig placeList[0] is not an object, skipped",
            M + "libInitByJConfig placeList[1] \"noLaunch\" launchTime missing or not an integer, skipped",
            M + "libInitByJConfig placeList[2] \"badLaunch\" launchTime missing or not an integer, skipped",
            M + "libInitByJConfig placeList[3] \"badShow\" show missing or not a boolean, skipped",
            M + "libInitByJConfig place good adList[0] is not an object, skipped",
            M + "libInitByJConfig place good adList[1] loadSecond missing or not an integer, skipped",
            M + "libInitByJConfig place good adList[2] showTimes missing or not an integer, skipped",
            M + "libInitByJConfig place flatAds adList is not an array, no ads added"}));
    EXPECT_EQ(placementNames(m->placementList()), (Lines{"good", "flatAds"}));
    ASSERT_EQ(m->getPlacement(std::string("good"))->controllers().size(), 1u);
    EXPECT_EQ(m->getPlacement(std::string("good"))->controllers()[0]->id(), std::optional<std::string>("ok"));
    EXPECT_EQ(m->getAppId(std::string("Admob")), std::optional<std::string>("ca"));
}

TEST_F(ManagerTest, PlaceFieldsAndTheirDefaults) {
    AdvertManager* m = start(R"({"vendorList":[],"placeList":[
        {"name":"a","type":"RewardVideo","playModel":"Random","launchTime":4,"show":false},
        {"name":"b","launchTime":-2,"show":true},
        {"name":"c","type":"banner","playModel":"rotate","launchTime":"3","show":true},
        {"name":"","launchTime":0,"show":true},
        {"launchTime":0,"show":true}]})");
    const tavo::AdvertPlacement* a = m->getPlacement(std::string("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Type(), 5);
    EXPECT_EQ(a->ShowType(), tavo::AdvertPlacement::SHOWTYPE_RANDOM);
    EXPECT_EQ(a->ValidLaunchTime(), 4);
    EXPECT_FALSE(a->IfShow());
    EXPECT_EQ(m->getPlacement(std::string("b"))->Type(), AdvertManager::ADTYPE_SPLASH);
    EXPECT_EQ(m->getPlacement(std::string("c"))->Type(), AdvertManager::ADTYPE_SPLASH);  // case slip
    EXPECT_EQ(m->getPlacement(std::string("c"))->ShowType(), tavo::AdvertPlacement::SHOWTYPE_PRIORITY);
    EXPECT_EQ(m->getPlacement(std::string("c"))->ValidLaunchTime(), 3);
    EXPECT_EQ(log.count(M + "createPlacement param error "), 2);
    EXPECT_EQ(log.count(M + "libInitByJConfig place a without adlist "), 1);
    EXPECT_EQ(m->MinValidLaunchtime(), 3);  // 4, then -2, which counts as none, then 3

    EXPECT_EQ(AdvertManager::getPlaceTypeByConfig(std::string("FullVideo")), 6);
    EXPECT_EQ(AdvertManager::getPlaceTypeByConfig(std::string("Interstitial")), 3);
    EXPECT_EQ(AdvertManager::getPlaceTypeByConfig(std::nullopt), 1);
    EXPECT_EQ(AdvertManager::getPlayModelByConfig(std::string("Rotate")), 1);
    EXPECT_EQ(AdvertManager::getPlayModelByConfig(std::string("Priority")), 0);
    EXPECT_EQ(AdvertManager::getPlayModelByConfig(std::nullopt), 0);
}

TEST_F(ManagerTest, TwoPlacesOfOneNameMergeIntoTheFirst) {
    AdvertManager* m =
        start(adConfig({placeEntry("p", "Interstitial", {adEntry("Admob", "a1")}, "Rotate", 2),
                        placeEntry("p", "Banner", {adEntry("Admob", "a2")}, "Random", 9, false)}));
    ASSERT_EQ(m->placementList().size(), 1u);
    const tavo::AdvertPlacement* p = m->getPlacement(std::string("p"));
    EXPECT_EQ(p->Type(), 3);
    EXPECT_EQ(p->ShowType(), 1);
    EXPECT_EQ(p->ValidLaunchTime(), 2);
    EXPECT_TRUE(p->IfShow());
    ASSERT_EQ(p->controllers().size(), 2u);
    EXPECT_EQ(p->controllers()[0]->id(), std::optional<std::string>("a1"));
    EXPECT_EQ(p->controllers()[1]->id(), std::optional<std::string>("a2"));
    EXPECT_EQ(p->controllers()[1]->Name(), "AdmobIntersController");
}

TEST_F(ManagerTest, SecondApplicationKeepsTheOldPlacementsAliveAndAThirdIsRefused) {
    AdvertManager* m = start(ONE);
    tavo::AdvertPlacement* first = m->getPlacement(std::string("p"));
    EXPECT_EQ(m->bkplacementList(), nullptr);

    EXPECT_TRUE(m->libInitByJConfigText(TWO));
    EXPECT_EQ(m->getPlacement(std::string("p")), nullptr);
    EXPECT_NE(m->getPlacement(std::string("q")), nullptr);
    ASSERT_NE(m->bkplacementList(), nullptr);
    EXPECT_EQ(m->bkplacementList()->find("p"), first);

    forget();
    EXPECT_FALSE(m->libInitByJConfigText(ONE));
    EXPECT_EQ(log.errors(), (Lines{M + "libInitByJConfig placelist and bk placelist all not null"}));
    EXPECT_EQ(ads.topOn().calls().count("init"), 1u);  // the networks were initialised again first
    EXPECT_EQ(ads.unityAds().calls().count("initialize"), 1u);
    EXPECT_NE(m->getPlacement(std::string("q")), nullptr);
    EXPECT_EQ(m->bkplacementList()->find("p"), first);
}

TEST_F(ManagerTest, SecondApplicationAfterAnEmptyFirstSetsNoBackup) {
    AdvertManager* m = start(adConfig({}));
    EXPECT_TRUE(m->libInitByJConfigText(ONE));
    EXPECT_EQ(m->bkplacementList(), nullptr);
    EXPECT_TRUE(m->libInitByJConfigText(TWO));
    EXPECT_NE(m->bkplacementList(), nullptr);
}

TEST_F(ManagerTest, NetworkInitialisationPerVendorEntry) {
    prefs.setString("gbconfig", R"({"channel":"store7"})");
    writePackaged("gbcfg.json", R"({"channel":"store7"})");
    tavo::TAVOManager::init();  // sets the channel; the manager starts without an ad configuration
    AdvertManager* m = manager();
    ASSERT_NE(m, nullptr);
    forget();

    ASSERT_TRUE(m->libInitByJConfigText(R"({"vendorList":[
        {"name":"TopOn","appid":"A|B|C"},
        {"name":"Unity","appid":"g9"},
        {"name":"Admob","appid":"ca-1","notinit":false},
        {"name":"Admob","appid":"ca-2","notinit":true},
        {"name":"vivo","appid":"v1"},
        {"name":"TopOn","appid":"nobar"},
        {"name":"Unity","notinit":"yes"},
        {"name":"","appid":"z"}],"placeList":[]})"));

    EXPECT_EQ(ads.topOn().calls().all(),
              (std::vector<tavo::platform::AdCall>{{"setChannel", std::nullopt, "store7", 0},
                                                   {"setDebugLog", std::nullopt, "false", 0},
                                                   {"init", std::nullopt, "appId=A appKey=B", 0}}));
    EXPECT_EQ(ads.unityAds().calls().count("initialize"), 2u);
    EXPECT_EQ(ads.unityAds().calls().all().at(0).detail, "testMode=false");
    EXPECT_EQ(ads.admob().calls().count("initialize"), 1u);
    EXPECT_EQ(m->getAppId(std::string("TopOn")),
              std::optional<std::string>("nobar"));  // the later entry wins
    EXPECT_EQ(m->getAppId(std::string("Admob")), std::optional<std::string>("ca-2"));
    EXPECT_EQ(m->getAppId(std::string("vivo")), std::optional<std::string>("v1"));
    EXPECT_EQ(m->getAppId(std::string("Unity")), std::nullopt);  // registered with a null id
    EXPECT_EQ(m->getAppId(std::string("GDT")), std::nullopt);
    EXPECT_EQ(m->vendorList().count("Unity"), 1u);

    const Lines texts = log.texts();
    auto has = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), M + t) != texts.end();
    };
    EXPECT_TRUE(has("initVendor source TopOn appId A|B|C notinit False"));
    EXPECT_TRUE(has("initVendor init TopOn channel store7 appid A appkey B ifdebug False"));
    EXPECT_TRUE(has("initVendor source Admob appId ca-2 notinit True"));
    EXPECT_TRUE(has("initVendor source Unity appId  notinit False"));
    EXPECT_EQ(log.errors(),
              (Lines{M + "initVendor unknow adname vivo",
                     M + "initVendor TopOn appid is not \"appid|appkey\", network not initialised: nobar",
                     M + "libInitByJConfig vendorList[6] \"Unity\" notinit is not a boolean",
                     M + "initVendor error source"}));

    ASSERT_TRUE(ads.admob().raiseInitializationComplete());
    deliver();
    EXPECT_TRUE(log.has(M + "initVendor init admob status AdMob initialised: scripted"));
}

TEST_F(ManagerTest, InitVendorOnlyRecords) {
    AdvertManager* m = start("{}");
    forget();
    m->initVendor(std::string("Unity"), {{"Unity", {{"appid", "g5"}}}});
    m->initVendor(std::string("TopOn"), {{"Unity", {{"appid", "g5"}}}});
    m->initVendor(std::string("Admob"), {{"Admob", {{"key", "x"}}}});
    m->initVendor(std::string(""), {});
    EXPECT_EQ(m->getAppId(std::string("Unity")), std::optional<std::string>("g5"));
    EXPECT_EQ(ads.unityAds().calls().all().size(), 0u);
    EXPECT_EQ(log.errors(),
              (Lines{M + "initVendor param error source TopOn", M + "initVendor param error source Admob",
                     M + "initVendor error source "}));
}

TEST_F(ManagerTest, MinValidLaunchtimeSkipsNegativeRunningValues) {
    struct Case {
        std::vector<int> gates;
        int32_t expected;
    };
    for (const Case& k :
         {Case{{}, -1}, Case{{-1, 5}, 5}, Case{{5, -1}, -1}, Case{{3, 1, 2}, 1}, Case{{0, 4}, 0}}) {
        std::vector<std::string> places;
        for (std::size_t i = 0; i < k.gates.size(); ++i)
            places.push_back(placeEntry("p" + std::to_string(i), "Banner", {}, "Priority", k.gates[i]));
        tavo::SdkStateReset::resetAll();
        EXPECT_EQ(start(adConfig(places))->MinValidLaunchtime(), k.expected);
    }
}

TEST_F(ManagerTest, PermissionsOfTheNetworks) {
    AdvertManager* m = start(adConfig({}));
    std::vector<std::string> list;
    m->getNeededPermissionByAdSource(std::string("GDT"), list);  // no placement: no gate
    m->getNeededPermissionByAdSource(std::string("TT"), list);
    m->getNeededPermissionByAdSource(std::string("Admob"), list);
    EXPECT_EQ(list,
              (Lines{"android.permission.READ_PHONE_STATE", "android.permission.WRITE_EXTERNAL_STORAGE"}));

    std::vector<std::string> partial{"android.permission.READ_PHONE_STATE"};
    m->getNeededPermissionByAdSource(std::string("vivo"), partial);
    EXPECT_EQ(partial, list);

    tavo::SdkStateReset::resetAll();
    prefs.setInt("appruncount", 1);
    m = start(adConfig(
        {placeEntry("a", "Banner", {}, "Priority", 2), placeEntry("b", "Banner", {}, "Priority", 4)}));
    std::vector<std::string> gated;
    m->getNeededPermissionByAdSource(std::string("GDT"), gated);
    EXPECT_TRUE(gated.empty());
    EXPECT_TRUE(log.has(M + "getNeededPermissionByAdSource launchtime lower then min valid launch time"));
}

TEST_F(ManagerTest, LookupsAndTypeStrings) {
    AdvertManager* m = start(ONE);
    tavo::AdvertPlacement* p = m->getPlacement(std::string("p"));
    EXPECT_EQ(m->createPlacement(2, std::string("p"), 1, 7, false), p);
    EXPECT_EQ(p->Type(), 3);
    EXPECT_EQ(m->createPlacement(2, std::nullopt, 0, 0, true), nullptr);
    log.clear();
    EXPECT_EQ(m->getPlacement(std::string("")), nullptr);
    EXPECT_EQ(m->getPlacement(std::nullopt), nullptr);
    EXPECT_EQ(m->getPlacement(std::string("nope")), nullptr);
    EXPECT_EQ(log.texts(), (Lines{M + "createPlacement param error ", M + "createPlacement param error "}));
    EXPECT_EQ(m->getAppId(std::nullopt), std::nullopt);

    const std::vector<std::pair<int32_t, std::string>> names{
        {1, "Splash"},      {2, "Banner"},    {3, "Interstitial"}, {4, "UnknowType"},
        {5, "RewardVideo"}, {6, "FullVideo"}, {0, "UnknowType"},   {-1, "UnknowType"}};
    for (const auto& [code, name] : names) EXPECT_EQ(AdvertManager::getAdTtypeString(code), name);
}

TEST_F(ManagerTest, ThePackagedConfigurationBuildsTheGamesPlacementsCleanly) {
    usePackagedAssets();
    ASSERT_TRUE(tavo::TAVOManager::init());
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
    AdvertManager* m = tavo::TAVOManager::adManager();
    ASSERT_NE(m, nullptr);
    for (const char* name : {"levelend_it", "banner_position", "gethint_rv", "splash_position",
                             "setupbanner_position", "setupinterstitial_position"})
        EXPECT_NE(m->getPlacement(std::string(name)), nullptr) << name;
    EXPECT_EQ(m->getPlacement(std::string("levelend_it"))->controllers().size(), 3u);

    // Two TopOn banner placements: the game's banner still hears its own load.
    testsupport::RecordingAdvertListener listener;
    ASSERT_TRUE(
        m->getPlacement(std::string("banner_position"))->load(tavo::platform::SceneObject{}, &listener));
    m->getPlacement(std::string("banner_position"))->showWhenLoaded();
    ads.topOn().banner().raise(tavo::platform::TopOnBannerEvent::Loaded, "b62b7f2c3e8a91");
    deliver();
    EXPECT_EQ(listener.events, (Lines{"loaded 2 banner_position"}));
    EXPECT_EQ(ads.topOn().calls().of("banner.show").at(0).unit, std::optional<std::string>("b62b7f2c3e8a91"));
}
