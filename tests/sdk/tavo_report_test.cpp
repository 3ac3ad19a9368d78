#include <gtest/gtest.h>

#include "support/SdkFixture.h"
#include "tavo/TAVOReport.h"

using tavo::EventParams;
using tavo::TAVOReport;
using Lines = std::vector<std::string>;

class TavoReportTest : public testsupport::SdkFixture {};

TEST_F(TavoReportTest, ParameterStrings) {
    const EventParams empty;
    const EventParams withNull{{"a", "1"}, {"b", std::nullopt}, {"c", "x|y,z"}};
    TAVOReport::reportEvent("x", nullptr);
    TAVOReport::reportEvent("x", &empty);
    TAVOReport::reportEvent("x", &withNull);
    EXPECT_EQ(reportedParams(), (Lines{"reporter,unity", "reporter,unity", "reporter,unity|a,1|b,|c,x|y,z"}));
}

TEST_F(TavoReportTest, EventReachesTheNativeComponentAfterItsLogLine) {
    const EventParams params{{"k", "v"}};
    TAVOReport::reportEvent("name", &params);
    EXPECT_EQ(log.texts(), (Lines{"TAVOMSG TAVOUnityReport reportEvent name name param reporter,unity|k,v"}));
    ASSERT_EQ(bridge.calls.size(), 1u);
    EXPECT_EQ(bridge.calls[0].method, "reportEvent");
    EXPECT_EQ(bridge.calls[0].args,
              (tavo::platform::NativeArgs{std::monostate{}, std::string("umeng"), std::string("name"),
                                          std::string("reporter,unity|k,v")}));
}

TEST_F(TavoReportTest, RunCountIsAppendedAndStaysInTheCallersMap) {
    prefs.setInt("appruncount", 3);
    TAVOReport::reportEventWithRunCount("a", nullptr);
    EventParams mine{{"x", "1"}};
    TAVOReport::reportEventWithRunCount("b", &mine);
    EXPECT_TRUE(mine.contains("RunCount"));
    // A map that already holds the pair gets it replaced, never sent twice.
    prefs.setInt("appruncount", 4);
    TAVOReport::reportEventWithRunCount("c", &mine);
    EXPECT_EQ(reportedParams(), (Lines{"reporter,unity|RunCount,3", "reporter,unity|x,1|RunCount,3",
                                       "reporter,unity|x,1|RunCount,4"}));
}

TEST_F(TavoReportTest, TypedEvents) {
    TAVOReport::reportPay(-5, 2, 10, "gem", 1, "3", "0");
    TAVOReport::reportBuy("hint", 2, "30", std::nullopt, "0");
    TAVOReport::reportUse("hint", 1, "0", "4", "0");
    TAVOReport::reportLevel("3", TAVOReport::LEVEL_STATUS_WIN, "5230", "0");
    TAVOReport::reportBouns(2, 50, "7", "1");
    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_pay", "um_plus_game_buy", "um_plus_game_use",
                                      "um_plus_game_level", "um_plus_game_bonus"}));
    EXPECT_EQ(
        reportedParams(),
        (Lines{
            "reporter,unity|game_cash,-5|game_source,2|game_coin,10|game_item,gem|game_amount,1|game_level,3|"
            "game_user_level,0",
            "reporter,unity|game_item,hint|game_amount,2|game_coin,30|game_level,|game_user_level,0",
            "reporter,unity|game_item,hint|game_amount,1|game_coin,0|game_level,4|game_user_level,0",
            "reporter,unity|game_level,3|game_status,1|game_duration,5230|game_user_level,0",
            "reporter,unity|game_bonus_source,2|game_coin,50|game_level,7|game_user_level,1"}));
    EXPECT_TRUE(log.has("TAVOMSG TAVOUnityReport reportLevel level 3 status 1 duration 5230 user_level 0"));
}
