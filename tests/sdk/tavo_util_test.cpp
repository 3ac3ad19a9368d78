#include <gtest/gtest.h>

#include <limits>

#include "support/SdkFixture.h"
#include "tavo/TAVOUtil.h"

using tavo::TAVOUtil;
using tavo::platform::LogSeverity;
using testsupport::LogLine;

class TavoUtilTest : public testsupport::SdkFixture {};

TEST_F(TavoUtilTest, LogLevelsMapToSeverities) {
    const std::pair<int, LogSeverity> cases[] = {
        {0, LogSeverity::Plain}, {1, LogSeverity::Plain}, {2, LogSeverity::Warning}, {3, LogSeverity::Error},
        {4, LogSeverity::Plain}, {5, LogSeverity::Plain}, {99, LogSeverity::Plain}};
    for (const auto& [type, severity] : cases) {
        log.clear();
        TAVOUtil::TAVOLog(type, "Tag", "message");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], (LogLine{severity, "TAVOMSG Tag message"})) << "type " << type;
    }
}

TEST_F(TavoUtilTest, NullTagOrMessageStillWritesTheBlank) {
    TAVOUtil::TAVOLog(1, std::nullopt, "msg");
    TAVOUtil::TAVOLog(1, "Tag", std::nullopt);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"TAVOMSG  msg", "TAVOMSG Tag "}));
}

TEST_F(TavoUtilTest, PreferenceDefaultsTellAbsentFromEmpty) {
    EXPECT_EQ(TAVOUtil::getPreferenceInt("missing"), -1);
    EXPECT_EQ(TAVOUtil::getPreferenceString("missing"), std::nullopt);
    TAVOUtil::setPreferenceString("empty", "");
    EXPECT_EQ(TAVOUtil::getPreferenceString("empty"), std::optional<std::string>(""));
    TAVOUtil::setPreferenceInt("zero", 0);
    EXPECT_EQ(TAVOUtil::getPreferenceInt("zero"), 0);
    TAVOUtil::delPreference("zero");
    EXPECT_EQ(TAVOUtil::getPreferenceInt("zero"), -1);
}

TEST_F(TavoUtilTest, AppRunCountNeverNegative) {
    EXPECT_EQ(TAVOUtil::AppRunCount(), 0);
    TAVOUtil::setPreferenceInt("appruncount", -7);
    EXPECT_EQ(TAVOUtil::AppRunCount(), 0);
    TAVOUtil::AppRunCount(5);
    EXPECT_EQ(TAVOUtil::AppRunCount(), 5);
    EXPECT_EQ(prefs.getInt("appruncount", -1), 5);
}

// A change the store did not keep is an error line of the SDK, never silent.
TEST_F(TavoUtilTest, ChangesTheStoreDidNotKeepAreErrorLines) {
    TAVOUtil::setPreferenceInt("appruncount", 4);
    prefs.refuseWrites = true;
    log.clear();
    TAVOUtil::setPreferenceString("gbconfig", "{}");
    TAVOUtil::setPreferenceInt("last_show_index_x", 1);
    TAVOUtil::delPreference("appruncount");
    TAVOUtil::AppRunCount(9);
    EXPECT_EQ(TAVOUtil::addAppRun(), 4) << "the count read back, unchanged";
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "TAVOMSG TAVOUtil setPreferenceString gbconfig not kept in the preference store",
                  "TAVOMSG TAVOUtil setPreferenceInt last_show_index_x not kept in the preference store",
                  "TAVOMSG TAVOUtil delPreference appruncount not kept in the preference store",
                  "TAVOMSG TAVOUtil AppRunCount appruncount not kept in the preference store",
                  "TAVOMSG TAVOUtil AppRunCount appruncount not kept in the preference store"}));
}

TEST_F(TavoUtilTest, AddAppRunCountsFromAbsentOrNegativeAndStopsAtTheLargestCount) {
    EXPECT_EQ(TAVOUtil::addAppRun(), 1);
    EXPECT_EQ(TAVOUtil::addAppRun(), 2);
    TAVOUtil::AppRunCount(-7);
    EXPECT_EQ(TAVOUtil::addAppRun(), 1);
    TAVOUtil::AppRunCount(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TAVOUtil::addAppRun(), std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(TavoUtilTest, NullOrEmptyString) {
    EXPECT_TRUE(TAVOUtil::isNullorEmptyString(std::optional<std::string>()));
    EXPECT_TRUE(TAVOUtil::isNullorEmptyString(std::optional<std::string>("")));
    EXPECT_FALSE(TAVOUtil::isNullorEmptyString(std::optional<std::string>(" ")));
}

TEST_F(TavoUtilTest, ResourcesFoundWithoutExtensionAndEmptyOnesRefused) {
    writeResource("localizations/string.txt", "a|b|c\n");
    writeResource("localizations/empty.txt", "");
    EXPECT_EQ(TAVOUtil::getStringFromAssets("localizations/string"), std::optional<std::string>("a|b|c\n"));
    EXPECT_TRUE(log.errors().empty());

    for (const char* name : {"localizations/empty", "localizations/missing"}) {
        log.clear();
        EXPECT_EQ(TAVOUtil::getStringFromAssets(name), std::nullopt);
        EXPECT_EQ(log.errors(),
                  (std::vector<std::string>{std::string("TAVOMSG TAVOUtil Read Local Config file failed, "
                                                        "confirm Resources/") +
                                            name + ".* is exist."}));
    }
}

TEST_F(TavoUtilTest, PackagedFileReadWholeOrNull) {
    writePackaged("gbcfg.json", std::string("{\"a\":1}\n\0tail", 14));
    EXPECT_EQ(TAVOUtil::getStringFromStreamingAssets("gbcfg.json")->size(), 14u);
    EXPECT_EQ(TAVOUtil::getStringFromStreamingAssets("nothing.json"), std::nullopt);
}

namespace {
struct Label : tavo::platform::TextLabel {
    std::string text;
    std::vector<std::string>* order;
    void setText(std::string_view t) override {
        text = t;
        order->push_back(text);
    }
};
}  // namespace

TEST_F(TavoUtilTest, SetStringFillsWidgetsInListOrder) {
    writeResource("localizations/tavostring.txt", "play|Play|PLAY-ZH\n");
    writeResource("localizations/string.txt", "home|Home|HOME-ZH\n");
    std::vector<std::string> order;
    Label a, b;
    a.order = b.order = &order;
    const tavo::StringList list{{&b, "home"}, {&a, "play"}};
    TAVOUtil::setString(&list);
    EXPECT_EQ(order, (std::vector<std::string>{"Home", "Play"}));
    TAVOUtil::setString(nullptr);
    EXPECT_EQ(order.size(), 2u);
}
