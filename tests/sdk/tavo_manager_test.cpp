#include <gtest/gtest.h>

#include <limits>

#include "support/AdsFixture.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOUtil.h"

using tavo::TAVOManager;
using Lines = std::vector<std::string>;

namespace {
const std::string P = "TAVOMSG TAVOManager adver ";
const std::string OFFICIAL =
    R"({"appname":"Ring","appdesc":"Desc","channel":"official","debug":true,"uselocal":true})";
const std::string OFFICIAL_STORED =
    R"({"appname":"Stored","channel":"official","base_application_id":"com.x"})";
const std::string OTHER_STORED = R"({"appname":"Other","channel":"huawei"})";
}  // namespace

// The manager's own lines; the ad manager attached at start-up writes lines of its own.
class TavoManagerTest : public testsupport::SdkFixture {
  protected:
    Lines managerLines() const { return log.withPrefix(P); }
    Lines managerErrors() const {
        Lines out;
        for (const auto& e : log.errors())
            if (e.rfind(P, 0) == 0) out.push_back(e);
        return out;
    }
};

TEST_F(TavoManagerTest, FirstStartUsesThePackagedFile) {
    writePackaged("gbcfg.json", OFFICIAL);
    EXPECT_TRUE(TAVOManager::init());

    EXPECT_EQ(managerLines(), (Lines{P + "TAVOManager init", P + "TAVOManager read localCFG ",
                                     P + "TAVOManager read localCFG null use assets " + OFFICIAL,
                                     P + "read gbcfg " + OFFICIAL}));
    EXPECT_EQ(prefs.getInt("appruncount", -1), 1);
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Ring"));
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("official"));
    EXPECT_TRUE(TAVOManager::ifDebug());
    EXPECT_TRUE(TAVOManager::ifLocal());
    ASSERT_NE(TAVOManager::adManager(), nullptr);
    EXPECT_EQ(TAVOManager::adManager()->appName(), std::optional<std::string>("Ring"));
    EXPECT_TRUE(TAVOManager::adManager()->ifDebug());
}

TEST_F(TavoManagerTest, StoredCopyOfTheSameChannelWins) {
    writePackaged("gbcfg.json", OFFICIAL);
    prefs.setString("gbconfig", OFFICIAL_STORED);
    TAVOManager::init();

    EXPECT_EQ(managerLines(),
              (Lines{P + "TAVOManager init", P + "TAVOManager read localCFG " + OFFICIAL_STORED,
                     P + "TAVOManager read assetsCFG " + OFFICIAL,
                     P + "TAVOManager read localChannel official assetsChannel official",
                     P + "read gbcfg " + OFFICIAL_STORED}));
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Stored"));
    EXPECT_EQ(TAVOManager::appdesc(), std::nullopt);  // absent key: null, not ""
    EXPECT_FALSE(TAVOManager::ifDebug());
    EXPECT_EQ(TAVOManager::getGBConfigString("base_application_id"), std::optional<std::string>("com.x"));
}

TEST_F(TavoManagerTest, StoredCopyOfAnotherChannelIsPassedOverButKept) {
    writePackaged("gbcfg.json", OFFICIAL);
    prefs.setString("gbconfig", OTHER_STORED);
    TAVOManager::init();

    EXPECT_EQ(managerErrors(), (Lines{P + "Init with diff channel local huawei assets official"}));
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Ring"));
    EXPECT_EQ(prefs.getString("gbconfig", std::nullopt), std::optional<std::string>(OTHER_STORED));
}

TEST_F(TavoManagerTest, StoredCopyWithoutPackagedFileIsUsedWithoutComparing) {
    prefs.setString("gbconfig", OTHER_STORED);
    TAVOManager::init();
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("huawei"));
    EXPECT_TRUE(log.withPrefix(P + "TAVOManager read localChannel").empty());
    EXPECT_TRUE(managerErrors().empty());
}

TEST_F(TavoManagerTest, SecondInitOnlyLogs) {
    writePackaged("gbcfg.json", OFFICIAL);
    ASSERT_TRUE(TAVOManager::init());
    log.clear();
    EXPECT_FALSE(TAVOManager::init());
    EXPECT_EQ(log.texts(), (Lines{P + "TAVOManager init"}));
    EXPECT_EQ(prefs.getInt("appruncount", -1), 1);
}

TEST_F(TavoManagerTest, RunCountGrowsFromStoredValueAndSaturates) {
    prefs.setInt("appruncount", std::numeric_limits<int32_t>::max());
    TAVOManager::init();
    EXPECT_EQ(prefs.getInt("appruncount", -1), std::numeric_limits<int32_t>::max());
}

TEST_F(TavoManagerTest, NoConfigurationAtAll) {
    EXPECT_TRUE(TAVOManager::init());
    EXPECT_EQ(managerErrors(), (Lines{P + "Can not find gbcfg.json"}));
    EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>(""));
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>(""));
    EXPECT_EQ(TAVOManager::getGBConfigString("channel"), std::nullopt);
    ASSERT_NE(TAVOManager::adManager(), nullptr);
    EXPECT_EQ(TAVOManager::adManager()->appName(), std::optional<std::string>(""));
}

TEST_F(TavoManagerTest, FlagsKeepTheirValueWhenAbsent) {
    TAVOManager::readGbConfig(R"({"channel":"a"})");
    EXPECT_FALSE(TAVOManager::ifDebug());
    TAVOManager::readGbConfig(R"({"debug":true,"uselocal":true})");
    TAVOManager::readGbConfig(R"({"channel":"b","debug":null})");
    EXPECT_TRUE(TAVOManager::ifDebug());
    EXPECT_TRUE(TAVOManager::ifLocal());
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("b"));
    EXPECT_TRUE(managerErrors().empty());
}

TEST_F(TavoManagerTest, ConfigLookupsAsStrings) {
    EXPECT_EQ(TAVOManager::getGBConfigString("channel"), std::nullopt);
    TAVOManager::readGbConfig(R"({"channel":7,"advertparam_x_lowerlevel":"3","n":-12,"s":""})");
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("7"));
    EXPECT_EQ(TAVOManager::getGBConfigString("advertparam_x_lowerlevel"), std::optional<std::string>("3"));
    EXPECT_EQ(TAVOManager::getGBConfigString("n"), std::optional<std::string>("-12"));
    EXPECT_EQ(TAVOManager::getGBConfigString("s"), std::optional<std::string>(""));
    EXPECT_EQ(TAVOManager::getGBConfigString("Channel"), std::nullopt);
}

// Start-up must complete with the best configuration it can trust, and say what it passed over.
struct UntrustedCase {
    const char* name;
    const char* stored;           // nullptr: none
    const char* packaged;         // nullptr: no file
    const char* expectedChannel;  // nullptr: null
    int expectedErrors;
};

void PrintTo(const UntrustedCase& c, std::ostream* os) {
    *os << c.name;
}

class TavoManagerUntrusted : public TavoManagerTest, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(TavoManagerUntrusted, StartsWithTheBestTrustedText) {
    const auto& c = GetParam();
    if (c.stored) prefs.setString("gbconfig", c.stored);
    if (c.packaged) writePackaged("gbcfg.json", c.packaged);
    EXPECT_TRUE(TAVOManager::init());
    EXPECT_EQ(TAVOManager::channel(), c.expectedChannel ? std::optional<std::string>(c.expectedChannel)
                                                        : std::optional<std::string>());
    EXPECT_EQ(static_cast<int>(managerErrors().size()), c.expectedErrors)
        << ::testing::PrintToString(log.texts());
    EXPECT_NE(TAVOManager::adManager(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TavoManagerUntrusted,
    ::testing::Values(
        UntrustedCase{"StoredNotJson", "{oops", R"({"channel":"official"})", "official", 1},
        UntrustedCase{"StoredArray", "[1,2]", R"({"channel":"official"})", "official", 1},
        UntrustedCase{"StoredNotJsonNoPackaged", "nope", nullptr, "", 2},
        UntrustedCase{"PackagedNotJson", R"({"channel":"official"})", "{\"channel\":", "official", 1},
        UntrustedCase{"BothBroken", "[", "]", "", 2},
        UntrustedCase{"StoredWithoutChannel", R"({"appname":"x"})", R"({"channel":"official"})", "official",
                      1},
        UntrustedCase{"PackagedWithoutChannel", R"({"channel":"a"})", R"({"appname":"y"})", nullptr, 1},
        UntrustedCase{"PackagedOnlyNotObject", nullptr, "\"text\"", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TavoManagerTest, StoredWithoutChannelNamesAnEmptyChannel) {
    prefs.setString("gbconfig", R"({"appname":"x"})");
    writePackaged("gbcfg.json", R"({"channel":"official"})");
    TAVOManager::init();
    EXPECT_EQ(managerErrors(), (Lines{P + "Init with diff channel local  assets official"}));
}

TEST_F(TavoManagerTest, NonBooleanFlagsAreRefusedAndKept) {
    TAVOManager::readGbConfig(R"({"debug":true})");
    log.clear();
    TAVOManager::readGbConfig(R"({"debug":"false","uselocal":1})");
    EXPECT_TRUE(TAVOManager::ifDebug());
    EXPECT_FALSE(TAVOManager::ifLocal());
    EXPECT_EQ(managerErrors().size(), 2u);
}

TEST_F(TavoManagerTest, RefusedTextKeepsTheLastGoodConfiguration) {
    TAVOManager::readGbConfig(R"({"channel":"good","appname":"A"})");
    TAVOManager::readGbConfig("[\"not an object\"]");
    TAVOManager::readGbConfig("");
    EXPECT_EQ(TAVOManager::channel(), std::optional<std::string>("good"));
    EXPECT_EQ(TAVOManager::getGBConfigString("appname"), std::optional<std::string>("A"));
    EXPECT_EQ(managerErrors().size(), 1u);
}

TEST_F(TavoManagerTest, NativeCallsCarryTheirArguments) {
    using tavo::platform::NativeArgs;
    TAVOManager::shareString("Subj", "Body");
    TAVOManager::mailString("a@b.c", "Feedback", "Hi");
    TAVOManager::CallQuit("Main");
    TAVOManager::setAppRunCount(4);
    TAVOManager::setGBConfig("{}");

    ASSERT_EQ(bridge.calls.size(), 5u);
    EXPECT_EQ(bridge.classesCreated, 1);  // the handle is made once and kept
    for (const auto& c : bridge.calls) EXPECT_EQ(c.className, "com.quillet.dorvel.QLTInterfManager");
    EXPECT_EQ(bridge.calls[0].method, "shareString");
    EXPECT_EQ(bridge.calls[0].args, (NativeArgs{std::monostate{}, std::string("Subj"), std::string("Body")}));
    EXPECT_EQ(bridge.calls[1].method, "mailString");
    EXPECT_EQ(bridge.calls[1].args, (NativeArgs{std::monostate{}, std::string("a@b.c"),
                                                std::string("Feedback"), std::string("Hi")}));
    EXPECT_EQ(bridge.calls[2].args, (NativeArgs{std::string("Main")}));
    EXPECT_EQ(bridge.calls[3].args, (NativeArgs{int32_t{4}}));
    EXPECT_EQ(bridge.calls[4].args, (NativeArgs{std::monostate{}, std::string("{}")}));
    EXPECT_EQ(log.texts(),
              (Lines{P + "shareString subject Subj body Body", P + "mailString subject Feedback body Hi"}));
}

TEST_F(TavoManagerTest, RealPackagedConfigurationStartsClean) {
    testsupport::InstalledAds ads;
    usePackagedAssets();
    EXPECT_TRUE(TAVOManager::init());
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
    EXPECT_FALSE(tavo::TAVOUtil::isNullorEmptyString(TAVOManager::appname()));
    EXPECT_FALSE(tavo::TAVOUtil::isNullorEmptyString(TAVOManager::getGBConfigString("base_application_id")));
}
