// The level operations and the level-end rule of TAVOManager against the scripted networks.

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "internal/SdkStateReset.h"
#include "support/AdFacadeFixture.h"
#include "tavo/TAVOManager.h"

using tavo::TAVOManager;
using Lines = std::vector<std::string>;

namespace {

// The logger's own prefix is part of the text compared, so expected lines are built as P plus the
// message and must match character for character.
const std::string P = "TAVOMSG TAVOManager adver ";
// The same text names two things: the interval parameter in the scripted configuration and the
// preference that holds the running countdown. The configured value stays fixed while the stored
// one changes at level ends.
const std::string KEY = "advertparam_levelend_it_levelinterval";

class LevelRules : public testsupport::AdFacadeFixture {
  protected:
    // Searches the raw preference entries instead of asking for an integer with a default, so a
    // countdown that was not written (nullopt) stays distinct from a stored 0. An entry of another
    // type makes std::get throw, which fails the test.
    std::optional<int32_t> stored() {
        for (const auto& e : prefs.entries())
            if (e.key == KEY) return std::get<int32_t>(e.value);
        return std::nullopt;
    }

    // One level as the game plays it: start, the ad (when `ready`) loads, `seconds` of play, the win; an
    // ad the rule started reaches the screen and is closed.
    bool play(int32_t level, bool ready, double seconds = 10) {
        TAVOManager::levelStart({}, std::to_string(level), level, "0");
        if (ready) {
            EXPECT_TRUE(completeLevelEndLoad()) << "no interstitial object at level " << level;
        }
        clock.advanceSeconds(seconds);
        bridge.calls.clear();
        const std::size_t shows = interstitialShows();
        TAVOManager::levelSuccess({}, std::to_string(level), level, std::nullopt, "0", true);
        const bool shown = interstitialShows() > shows;
        const auto names = reportedNames();
        const bool triggered = std::find(names.begin(), names.end(), "iner_trigger") != names.end();
        EXPECT_EQ(shown, triggered) << "level " << level;
        if (triggered) {
            EXPECT_TRUE(completeLevelEndShow());
        }
        return triggered;
    }
};

}  // namespace

// Traces the countdown with lowest level 2 and interval 3. Level 1 is too low and stores nothing.
// Level 2 shows and stores 3. Levels 3 and 4 count down to 2 and 1. Level 5 reaches 0, which is
// due, so it shows and stores 3 again.
TEST_F(LevelRules, WorkedExampleRowForRow) {
    start(R"("advertparam_levelend_it_lowerlevel": "2", "advertparam_levelend_it_levelinterval": "3")");
    struct Row {
        int32_t level;
        bool shown;
        std::optional<int32_t> after;
    };
    const Row rows[] = {{1, false, std::nullopt}, {2, true, 3}, {3, false, 2}, {4, false, 1}, {5, true, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(play(row.level, true), row.shown);
        EXPECT_EQ(stored(), row.after);
    }
}

TEST_F(LevelRules, ShownLevelEndReportsInOrderAndLogsTheRule) {
    start(R"("advertparam_levelend_it_lowerlevel": 2, "advertparam_levelend_it_levelinterval": 3)");
    TAVOManager::levelStart({}, "2", 2, "0");
    ASSERT_TRUE(completeLevelEndLoad());
    // The fraction is there to pin truncation: the reported duration is 1234, where rounding would
    // give 1235.
    clock.advanceTicks(12'345'678);  // 1234.5678 ms
    bridge.calls.clear();
    log.clear();
    TAVOManager::levelSuccess({}, "2", 2, std::nullopt, "0", true);

    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_level", "level2_success", "iner_arrive",
                                      "ADSHOW_levelend_it_show", "iner_trigger"}));
    EXPECT_EQ(reportedParams()[0],
              "reporter,unity|game_level,2|game_status,1|game_duration,1234|game_user_level,0");
    // The log lines follow the order of the decision: the parameters, the countdown (-2, not above
    // zero, so due), the cooling, and last whether an ad is loaded. No cooling time is configured
    // here, hence "not set".
    EXPECT_EQ(log.withPrefix(P),
              (Lines{P + "levelsuccess level 2 duration 1234 ifShowAd True",
                     P + "showOrLoadAdvertmentByParam advert param lowerlevel 2 levelinterval 3 "
                         "level 2 placement levelend_it",
                     P + "showOrLoadAdvertmentByParam interval is -2",
                     P + "ifAdvertShowCooled not set return true levelend_it",
                     P + "isLoadAdvertment placement levelend_it return True"}));
}

// With no parameters the lowest level and the interval both count as 0, so even level 0 qualifies.
TEST_F(LevelRules, FreshInstallWithoutRulesShowsAtEveryLevelEnd) {
    start();
    for (int32_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(play(level, true));
        EXPECT_EQ(stored(), 0);  // the interval, 0: due again at once
    }
}

TEST_F(LevelRules, CoolingRefusesUntilStrictlyMoreSecondsHavePassed) {
    start(R"("advertparam_levelend_it_levelcoolingtime": "30")");
    // The first show has no earlier show time to compare with, so the cooling check passes at
    // once.
    EXPECT_TRUE(play(0, true, 5));
    EXPECT_TRUE(log.has(P + "ifAdvertShowCooled first check return true levelend_it"));

    log.clear();
    // The previous show came at the very end of level 0 and the clock has stood still since, so
    // the 30 seconds of play are the whole elapsed time.
    EXPECT_FALSE(play(1, true, 30));  // 30 seconds after the show: not more than 30
    EXPECT_TRUE(log.has(P + "ifAdvertShowCooled elapse 30 seconds coolingtime 30"));
    EXPECT_EQ(stored(), 1);  // the next qualifying level end is due again

    TAVOManager::levelStart({}, "2", 2, "0");  // the ad is still loaded from level 1
    clock.advanceSeconds(1);
    log.clear();
    TAVOManager::levelSuccess({}, "2", 2, std::nullopt, "0", true);
    EXPECT_TRUE(log.has(P + "ifAdvertShowCooled elapse 31 seconds coolingtime 30"));
    // The calls were not cleared since the start of level 2, so only the last report is compared.
    EXPECT_EQ(reportedNames().back(), "iner_trigger");
    EXPECT_EQ(stored(), 0);
}

TEST_F(LevelRules, CoolingTableDoesNotSurviveARestartButTheCountdownDoes) {
    // 600 seconds is far longer than the play time in this test, so a show time that outlived the
    // restart would refuse the last show.
    start(R"("advertparam_levelend_it_levelinterval": 2, "advertparam_levelend_it_levelcoolingtime": 600)");
    EXPECT_TRUE(play(0, true));
    EXPECT_EQ(stored(), 2);

    // Drops the SDK's in-process state, while the fixture's preferences stay as they are, like a
    // device's storage between two runs. The SDK then has to be initialised again before the next
    // level.
    tavo::SdkStateReset::resetAll();  // the application ends
    ads.clearCalls();
    ASSERT_TRUE(TAVOManager::init());
    // The persisted 2 becomes 1, so no show is due, and the ad loaded here remains for level 2.
    EXPECT_FALSE(play(1, true));
    EXPECT_EQ(stored(), 1);
    log.clear();
    EXPECT_TRUE(play(2, false));  // loaded at level 1; 20 s after the last show, but the table is new
    EXPECT_TRUE(log.has(P + "ifAdvertShowCooled first check return true levelend_it"));
}

TEST_F(LevelRules, DueWithoutAnAdStartsALoadAndStaysDue) {
    start(R"("advertparam_levelend_it_levelinterval": 3)");
    TAVOManager::levelStart({}, "0", 0, "0");  // its load never completes
    bridge.calls.clear();
    ads.clearCalls();
    TAVOManager::levelSuccess({}, "0", 0, std::nullopt, "0", true);
    EXPECT_EQ(reportedNames(),
              (Lines{"um_plus_game_level", "level0_success", "iner_arrive", "ADSHOW_levelend_it_load"}));
    // Without a show the countdown is not set back to 3. It stays at or below zero, so the next
    // level end is due as well.
    EXPECT_EQ(stored(), -2);
    EXPECT_EQ(interstitialShows(), 0u);
    // The level end's load finds the first still under way and asks the network for nothing more.
    EXPECT_EQ(ads.admob().calls().count("interstitial.load"), 0u);

    // Completes the load that was left open, and the show that follows puts the countdown back to
    // the interval.
    EXPECT_TRUE(play(1, true));
    EXPECT_EQ(stored(), 3);
}

// A started show counts only once the network confirms it: a show that fails first leaves the countdown run
// down and records no cooling, so the very next level end is due, cooled, and shows.
TEST_F(LevelRules, AShowThatFailsBeforeReachingTheScreenLeavesTheLevelEndDue) {
    start(R"("advertparam_levelend_it_levelinterval": 3, "advertparam_levelend_it_levelcoolingtime": 600)");
    clock.advanceSeconds(86400);  // a day after the clock's origin, so a recorded show would hold the cooling
    TAVOManager::levelStart({}, "0", 0, "0");
    ASSERT_TRUE(completeLevelEndLoad());
    bridge.calls.clear();
    TAVOManager::levelSuccess({}, "0", 0, std::nullopt, "0", true);
    EXPECT_EQ(reportedNames().back(), "iner_trigger");
    EXPECT_EQ(stored(), -2);  // not reset before the network answers
    log.clear();
    bridge.calls.clear();
    ASSERT_TRUE(completeLevelEndShow(/*fail=*/true));
    EXPECT_EQ(stored(), -2);
    EXPECT_TRUE(log.has(P +
                        "showOrLoadAdvertmentByParam show failed placement levelend_it, the next level end "
                        "is due again"));
    const auto names = reportedNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "iner_trigger_failed"), 1);

    EXPECT_TRUE(play(1, true));  // 10 s later: due, and cooled since nothing was shown
    EXPECT_EQ(stored(), 3);
    EXPECT_FALSE(play(2, true));  // shown now: the interval and the cooling hold
    EXPECT_EQ(stored(), 2);
}

// The application ends while the level-end ad is starting (no shown or closed event ever arrives): the next
// run finds the level end still due, and its ad counts once it is confirmed.
TEST_F(LevelRules, AnApplicationEndedDuringTheAdStartsItsNextRunDue) {
    start(R"("advertparam_levelend_it_levelinterval": 3)");
    TAVOManager::levelStart({}, "0", 0, "0");
    ASSERT_TRUE(completeLevelEndLoad());
    TAVOManager::levelSuccess({}, "0", 0, std::nullopt, "0", true);
    ASSERT_EQ(interstitialShows(), 1u);
    EXPECT_EQ(stored(), -2);

    tavo::SdkStateReset::resetAll();  // the process is gone; the preference store stays
    ads.clearCalls();
    ASSERT_TRUE(TAVOManager::init());
    EXPECT_EQ(stored(), -2);
    EXPECT_TRUE(play(1, true));
    EXPECT_EQ(stored(), 3);
}

TEST_F(LevelRules, BelowTheLowestLevelTheCountdownIsNotTouched) {
    start(R"("advertparam_levelend_it_lowerlevel": 5)");
    // A value that neither a first run nor a reset to the interval would leave, so any write by
    // the rule would be noticed.
    prefs.setInt(KEY, 7);
    EXPECT_FALSE(play(4, true));
    EXPECT_EQ(stored(), 7);
    // The arrival at the level end is reported even though the level is too low; neither a load
    // nor a show follows it.
    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_level", "level4_success", "iner_arrive"}));
}

TEST_F(LevelRules, CountdownAtTheBottomOfItsRangeDoesNotWrap) {
    start();
    prefs.setInt(KEY, std::numeric_limits<int32_t>::min());
    // No ad may be ready here: a show would store the interval, 0, and hide what happens to the
    // lowest value.
    EXPECT_FALSE(play(0, false));
    // One less than the 32-bit minimum, so the subtraction is done in a wider type and the result
    // is limited only when stored.
    EXPECT_TRUE(log.has(P + "showOrLoadAdvertmentByParam interval is -2147483649"));
    EXPECT_EQ(stored(), std::numeric_limits<int32_t>::min());  // still due, not 2^31 - 1 level ends away
}

TEST_F(LevelRules, WithoutAdTheLevelEndOnlyReports) {
    start();
    TAVOManager::levelStart({}, "3", 3, "0");
    // An ad is made available so that the missing show below comes from the false flag, not from
    // an empty slot.
    completeLevelEndLoad();
    bridge.calls.clear();
    // A duration handed in by the caller is reported as it is, in place of the measured one, which
    // would be 0 here.
    TAVOManager::levelSuccess({}, "3", 3, std::optional<std::string>("900"), "7", false);
    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_level", "level3_success"}));
    EXPECT_EQ(reportedParams()[0],
              "reporter,unity|game_level,3|game_status,1|game_duration,900|game_user_level,7");
    EXPECT_EQ(interstitialShows(), 0u);
    // With the flag false the rule does not run at all: this level end does not count towards the
    // interval.
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(LevelRules, LevelStartReportsAndPreloadsOnce) {
    start();
    TAVOManager::levelStart({}, "3", 3, "0");
    // The preload's request is reported by the controller before the level's own reports.
    EXPECT_EQ(reportedNames(), (Lines{"Admob-Interstitial", "um_plus_game_level", "level3_enter"}));
    EXPECT_EQ(reportedParams()[1],
              "reporter,unity|game_level,3|game_status,0|game_duration,0|game_user_level,0");
    EXPECT_EQ(log.withPrefix(P + "levelstart"), (Lines{P + "levelstart level 3"}));
    EXPECT_EQ(ads.admob().calls().count("interstitial.load"), 1u);
    ASSERT_TRUE(completeLevelEndLoad());
    TAVOManager::levelStart({}, "4", 4, "0");  // loaded: no second load
    EXPECT_EQ(ads.admob().calls().count("interstitial.load"), 1u);
}

TEST_F(LevelRules, MissingLevelTakesTheLastStartedOne) {
    // The lowest level equals the started level, so the ad shows only if level 5 is really used in
    // place of -1.
    start(R"("advertparam_levelend_it_lowerlevel": 5)");
    TAVOManager::levelStart({}, "5", 5, "0");
    ASSERT_TRUE(completeLevelEndLoad());
    clock.advanceSeconds(2);
    bridge.calls.clear();
    log.clear();
    // The text "7" was not started, yet the duration is 2000: with a negative number both the text
    // and the number give way to the last started level.
    TAVOManager::levelSuccess({}, "7", -1, std::nullopt, "0", true);
    EXPECT_TRUE(log.has(P + "levelsuccess level 5 duration 2000 ifShowAd True"));
    EXPECT_TRUE(
        log.has(P + "showOrLoadAdvertmentByParam advert param lowerlevel 5 levelinterval 0 level 5 placement "
                    "levelend_it"));
    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_level", "level5_success", "iner_arrive",
                                      "ADSHOW_levelend_it_show", "iner_trigger"}));
    EXPECT_EQ(reportedParams()[0],
              "reporter,unity|game_level,5|game_status,1|game_duration,2000|game_user_level,0");

    // A negative level for the rule alone stands for the last started one too.
    log.clear();
    TAVOManager::showOrLoadAdvertmentByParam("levelend_it", {}, -3);
    EXPECT_TRUE(
        log.has(P + "showOrLoadAdvertmentByParam advert param lowerlevel 5 levelinterval 0 level 5 placement "
                    "levelend_it"));
}

// A failure differs from a success in its event name, its log line and its status, -1 instead of
// 1. The ad reports that follow are the same.
TEST_F(LevelRules, FailureReportsItsOwnWayAndFollowsTheSameRule) {
    start();
    TAVOManager::levelStart({}, "1", 1, "0");
    ASSERT_TRUE(completeLevelEndLoad());
    bridge.calls.clear();
    log.clear();
    TAVOManager::levelFailure({}, "1", 1, std::nullopt, "0", true);
    EXPECT_TRUE(log.has(P + "levelfailure level 1 duration 0 ifShowAd True"));
    EXPECT_EQ(reportedNames(), (Lines{"um_plus_game_level", "level1_fail", "iner_arrive",
                                      "ADSHOW_levelend_it_show", "iner_trigger"}));
    EXPECT_EQ(reportedParams()[0],
              "reporter,unity|game_level,1|game_status,-1|game_duration,0|game_user_level,0");
}

TEST_F(LevelRules, DurationIsMeasuredFromTheLevelsOwnStart) {
    start();
    // No start for this level text in this process: "0".
    TAVOManager::levelSuccess({}, "9", 9, std::nullopt, "0", false);
    EXPECT_EQ(reportedParams()[0],
              "reporter,unity|game_level,9|game_status,1|game_duration,0|game_user_level,0");
    EXPECT_EQ(TAVOManager::getLevelDuration("9"), "0");

    TAVOManager::levelStart({}, "1", 1, "0");
    clock.advanceSeconds(1.5);
    TAVOManager::levelStart({}, "2", 2, "0");
    clock.advanceSeconds(1);
    // 1.5 s before level 2 started plus 1 s after it: each level text keeps its own start time.
    EXPECT_EQ(TAVOManager::getLevelDuration("1"), "2500");
    EXPECT_EQ(TAVOManager::getLevelDuration("1"), "2500");  // the entry stays
    EXPECT_EQ(TAVOManager::getLevelDuration("2"), "1000");
    TAVOManager::levelStart({}, "1", 1, "0");  // a restart of level 1 replaces its time
    EXPECT_EQ(TAVOManager::getLevelDuration("1"), "0");
}

// When the clock is behind the last show, the cooling is counted anew from the present time. For
// -1 and a show at S it restarts at S-1, so S+29 is refused (30 s) and S+30 shows (31 s). Counting
// on from S would refuse S+30 too, and after an hour's setback would block shows for over an hour.
TEST_F(LevelRules, ClockSetBackRestartsTheCoolingAndGivesNoNegativeDuration) {
    start(R"("advertparam_levelend_it_levelcoolingtime": 30)");
    EXPECT_TRUE(play(0, true));
    for (double back : {-3600.0, -1.0}) {  // the wall clock is put back an hour, or a second
        SCOPED_TRACE(back);
        TAVOManager::levelStart({}, "1", 1, "0");
        ASSERT_TRUE(completeLevelEndLoad());
        clock.advanceSeconds(back);
        log.clear();
        bridge.calls.clear();
        TAVOManager::levelSuccess({}, "1", 1, std::nullopt, "0", true);
        EXPECT_TRUE(log.has(P + "levelsuccess level 1 duration 0 ifShowAd True"));
        EXPECT_TRUE(log.has(P + "ifAdvertShowCooled clock moved back, cooling restarts levelend_it"));
        EXPECT_EQ(reportedNames().back(), "iner_arrive");  // not cooled: the cooling starts over now
        clock.advanceSeconds(30);
        // Zero seconds of play, so that only the explicit advances around these calls move the
        // clock.
        EXPECT_FALSE(play(1, true, 0));  // 30 seconds are not more than 30
        clock.advanceSeconds(1);
        EXPECT_TRUE(play(1, true, 0));
    }
}

// Without a text the number's decimal form becomes the key, so the duration can be asked for with
// "6" afterwards.
TEST_F(LevelRules, NullLevelTextAtStartIsKeyedByItsNumber) {
    start();
    TAVOManager::levelStart({}, std::nullopt, 6, "0");
    EXPECT_EQ(log.errors(), (Lines{"TAVOMSG TAVOManager adver levelstart level null, use levelNum 6"}));
    EXPECT_EQ(reportedNames().back(), "level6_enter");
    clock.advanceSeconds(3);
    EXPECT_EQ(TAVOManager::getLevelDuration("6"), "3000");
}

TEST_F(LevelRules, RuleValuesAreDecimalIntegersOrAbsent) {
    // Covers JSON numbers and strings. Spaces around a number and a leading plus are accepted,
    // inner spaces and fractions are not. The capital letter in the key for "l" makes it a
    // different key, so that one is merely absent.
    start(
        R"("advertparam_a_lowerlevel": " -12 ", "advertparam_b_lowerlevel": 7, "advertparam_c_lowerlevel": "+4",
             "advertparam_d_lowerlevel": "two", "advertparam_e_lowerlevel": null, "advertparam_f_lowerlevel": 1.5,
             "advertparam_g_lowerlevel": "2147483648", "advertparam_h_lowerlevel": "2147483647",
             "advertparam_i_lowerlevel": "", "advertparam_j_lowerlevel": "1 2", "advertparam_k_lowerlevel": true,
             "Advertparam_l_lowerlevel": 3, "advertparam_m_lowerlevel": "-99999999999",
             "advertparam_o_lowerlevel": "99999999999999999999999")");
    struct Case {
        const char* placement;
        int32_t value;
        bool error;
    };
    // Beyond 32 bits saturates to the nearest 32-bit value ("g", "m", "o").
    const Case cases[] = {{"a", -12, false},
                          {"b", 7, false},
                          {"c", 4, false},
                          {"d", 0, true},
                          {"e", 0, true},
                          {"f", 0, true},
                          {"g", 2147483647, false},
                          {"h", 2147483647, false},
                          {"i", 0, true},
                          {"j", 0, true},
                          {"k", 0, true},
                          {"l", 0, false},
                          {"m", -2147483648, false},
                          {"o", 2147483647, false},
                          {"absent", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        log.clear();
        // Absent and malformed values both give 0, and only the error count tells them apart.
        EXPECT_EQ(TAVOManager::getAdvertParamLowestLevel(c.placement), c.value);
        EXPECT_EQ(log.errors().size(), c.error ? 1u : 0u);
    }
    // Looking up "d" a second time logs its error again, so the message belongs to each lookup and
    // not to the reading of the configuration.
    log.clear();
    TAVOManager::getAdvertParamLowestLevel("d");
    EXPECT_EQ(log.errors(),
              (Lines{P + "getAdvertIntParam advertparam_d_lowerlevel is not a decimal integer: two, "
                         "counts as absent"}));
}

TEST_F(LevelRules, RulesAreReadOncePerProcess) {
    start(R"("advertparam_levelend_it_lowerlevel": 3)");
    EXPECT_EQ(TAVOManager::getAdvertParamLowestLevel("levelend_it"), 3);
    // Passes a changed configuration after the first was read; the value 3 must stay in force for
    // the rest of the process.
    TAVOManager::readGbConfig(std::optional<std::string>(R"({"advertparam_levelend_it_lowerlevel": 9})"));
    EXPECT_EQ(TAVOManager::getAdvertParamLowestLevel("levelend_it"), 3);
}

// The start times are kept for the latest starts only, so a long run does not grow them without bound.
TEST_F(LevelRules, StartTimesAreKeptForTheLatestLevelsOnly) {
    start();
    // The test needs room for at least three levels, otherwise level 2 would itself be the surplus
    // start.
    const std::size_t kept = TAVOManager::LEVEL_TIMES_KEPT;
    TAVOManager::levelStart({}, "0", 0, "0");
    TAVOManager::levelStart({}, "1", 1, "0");
    for (std::size_t i = 2; i < kept; ++i)
        TAVOManager::levelStart({}, std::to_string(i), static_cast<int32_t>(i), "0");
    // The clock has not moved, so only level 0's place in the order changes. Had it kept its first
    // place, it would be dropped below instead of level 1.
    TAVOManager::levelStart({}, "0", 0, "0");  // level 0 again: its newer start counts
    // Makes the outcomes distinguishable: a kept start now reads "2000", while a dropped one reads
    // "0".
    clock.advanceSeconds(2);
    TAVOManager::levelStart({}, std::to_string(kept), static_cast<int32_t>(kept), "0");  // one start too many
    EXPECT_EQ(TAVOManager::getLevelDuration("1"), "0");     // the oldest start was let go
    EXPECT_EQ(TAVOManager::getLevelDuration("0"), "2000");  // restarted: still there
    EXPECT_EQ(TAVOManager::getLevelDuration("2"), "2000");
}
