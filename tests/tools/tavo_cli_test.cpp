#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/desktop/EventStore.h"

using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

class TavoCli : public ::testing::Test {
  protected:
    TempDir dir;
    std::string data = (dir / "data").string();

    ProcessResult tavo(std::vector<std::string> args) {
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

}  // namespace

TEST_F(TavoCli, TwoInitsCountTwoRuns) {
    const auto first = tavo({"init", "--data-dir", data});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "TAVOMSG TAVOManager adver TAVOManager init\n")) << first.out;
    EXPECT_TRUE(contains(first.out, "TAVOManager read localCFG null use assets {")) << first.out;
    ASSERT_EQ(tavo({"init", "--data-dir", data}).exitCode, 0);
    const auto count = tavo({"prefs", "get", "appruncount", "--data-dir", data});
    EXPECT_EQ(count.exitCode, 0);
    EXPECT_EQ(count.out, "2\n");
}

TEST_F(TavoCli, StoredCopyOfAnotherChannelIsNamedAndPassedOver) {
    testsupport::writeText(dir / "other.json", R"({"appname":"Other","channel":"huawei"})");
    ASSERT_EQ(tavo({"prefs", "set", "gbconfig", "--file", (dir / "other.json").string(), "--data-dir", data})
                  .exitCode,
              0);
    const auto init = tavo({"init", "--data-dir", data});
    EXPECT_EQ(init.exitCode, 0);
    EXPECT_TRUE(
        contains(init.out, "E TAVOMSG TAVOManager adver Init with diff channel local huawei assets official"))
        << init.out;
    EXPECT_TRUE(contains(init.out, "read gbcfg {\\x0a  \"appname\": \"Ring Roll\"")) << init.out;
}

TEST_F(TavoCli, PrefsRoundTrip) {
    const std::string value = "line one\n\ttab | bar\x1b[2J\n";
    testsupport::writeText(dir / "v.txt", value);
    EXPECT_EQ(tavo({"prefs", "set", "text", "--file", (dir / "v.txt").string(), "--data-dir", data}).exitCode,
              0);
    EXPECT_EQ(tavo({"prefs", "set", "n", "-12", "--int", "--data-dir", data}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "set", "s", "-12", "--data-dir", data}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "set", "two\tparts", "v", "--data-dir", data}).exitCode, 0);

    EXPECT_EQ(tavo({"prefs", "get", "text", "--data-dir", data}).out, value + "\n");
    EXPECT_EQ(tavo({"prefs", "list", "--data-dir", data}).out,
              "n\tint\t-12\ns\tstring\t-12\ntext\tstring\tline one\\n\\ttab | bar\\x1b[2J\\n\n"
              "two\\tparts\tstring\tv\n");

    const auto absent = tavo({"prefs", "get", "nothing", "--data-dir", data});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(tavo({"prefs", "del", "n", "--data-dir", data}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "del", "n", "--data-dir", data}).exitCode, 1);
    EXPECT_EQ(tavo({"prefs", "get", "n", "--data-dir", data}).exitCode, 1);
}

TEST_F(TavoCli, BadArgumentsAreClearErrors) {
    const auto notInt = tavo({"prefs", "set", "n", "12x", "--int", "--data-dir", data});
    EXPECT_EQ(notInt.exitCode, 2);
    EXPECT_TRUE(contains(notInt.err, "\"12x\" is not a 32-bit integer")) << notInt.err;
    EXPECT_NE(tavo({"prefs", "set", "n", "--file", (dir / "missing").string(), "--data-dir", data}).exitCode,
              0);
    EXPECT_NE(tavo({"init", "--lang", "fr"}).exitCode, 0);
    const auto noAssets = tavo({"init", "--assets", dir.path().string(), "--data-dir", data});
    EXPECT_EQ(noAssets.exitCode, 2);
    EXPECT_TRUE(contains(noAssets.err, "no packaged assets in")) << noAssets.err;
}

TEST_F(TavoCli, TextsInBothLanguages) {
    std::filesystem::create_directories(data);
    EXPECT_EQ(tavo({"text", "level", "--lang", "zh", "--data-dir", data}).out, "关卡\n");
    EXPECT_EQ(tavo({"text", "level", "--lang", "en", "--data-dir", data}).out, "Level\n");
    // An id no table holds: nothing on stdout and exit code 1, as an absent preference key.
    const auto missing = tavo({"text", "nothing", "--data-dir", data});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(contains(missing.err, "can not find this id nothing"));
}

TEST_F(TavoCli, EventsOldestFirst) {
    {
        testsupport::CapturingLog log;
        std::filesystem::create_directories(data);
        tavo::platform::EventStore events(std::filesystem::path(data) / "events.db", log);
        events.append("umeng", "first", "reporter,unity", 0);
        events.append("umeng", "second", "reporter,unity|a,\"q\"", 10'000'000);
        events.append("umeng", "two\nlines", "a\tb\\c", 20'000'000);
    }
    // One line per event, whatever its fields hold.
    EXPECT_EQ(tavo({"events", "--data-dir", data}).out,
              "1\t1970-01-01 00:00:00.000\tumeng\tfirst\treporter,unity\n"
              "2\t1970-01-01 00:00:01.000\tumeng\tsecond\treporter,unity|a,\"q\"\n"
              "3\t1970-01-01 00:00:02.000\tumeng\ttwo\\nlines\ta\\tb\\\\c\n");
    EXPECT_EQ(
        tavo({"events", "--json", "--data-dir", data}).out,
        "{\"seq\":1,\"time\":\"1970-01-01 00:00:00.000\",\"vendor\":\"umeng\",\"name\":\"first\",\"params\":"
        "\"reporter,unity\"}\n"
        "{\"seq\":2,\"time\":\"1970-01-01 00:00:01.000\",\"vendor\":\"umeng\",\"name\":\"second\",\"params\":"
        "\"reporter,unity|a,\\\"q\\\"\"}\n"
        "{\"seq\":3,\"time\":\"1970-01-01 00:00:02.000\",\"vendor\":\"umeng\",\"name\":"
        "\"two\\nlines\",\"params\":\"a\\tb\\\\c\"}\n");
}

TEST_F(TavoCli, EventsSinceAndLimitAndTheDroppedCount) {
    {
        testsupport::CapturingLog log;
        std::filesystem::create_directories(data);
        tavo::platform::EventStore events(std::filesystem::path(data) / "events.db", log, 2000,
                                          /*maxEvents=*/4);
        for (int i = 1; i <= 6; ++i) events.append("umeng", "e" + std::to_string(i), "p", 0);
    }
    const auto names = [](const std::string& out) {
        std::string result;
        for (std::size_t at = 0; (at = out.find("\tumeng\t", at)) != std::string::npos; at += 7)
            result += out.substr(at + 7, out.find('\t', at + 7) - at - 7) + " ";
        return result;
    };
    const auto all = tavo({"events", "--data-dir", data});
    EXPECT_EQ(names(all.out), "e3 e4 e5 e6 ");
    EXPECT_TRUE(contains(all.err, "the 2 oldest events were dropped")) << all.err;
    const auto some = tavo({"events", "--since", "3", "--limit", "2", "--data-dir", data});
    EXPECT_EQ(some.exitCode, 0);
    EXPECT_EQ(names(some.out), "e4 e5 ");
    EXPECT_EQ(some.err, "") << "nothing dropped after 3";
    EXPECT_EQ(tavo({"events", "--since", "6", "--data-dir", data}).out, "");
    EXPECT_EQ(tavo({"events", "--limit", "-1", "--data-dir", data}).exitCode, 2);
}

TEST_F(TavoCli, HelpOnEveryCommand) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"init", "--help"},
                                                                  {"prefs", "--help"},
                                                                  {"prefs", "set", "--help"},
                                                                  {"events", "--help"},
                                                                  {"text", "--help"}}) {
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.out, "Usage")) << r.out;
    }
}

// `prefs set` keeps a key's type: an integer key stays an integer, and a value that is none is refused with
// the options that choose the type.
TEST_F(TavoCli, PrefsSetKeepsTheKeysType) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "prefs set"
        int exitCode;
        const char* listed;  // the key's line in `prefs list` afterwards; "" for none
        const char* err;     // part of stderr
    };
    const Case cases[] = {
        {"an absent integer key of the game", {"Level", "7"}, 0, "Level\tint\t7", ""},
        {"an integer key keeps its type", {"Level", "12"}, 0, "Level\tint\t12", ""},
        {"a text is refused for it",
         {"Level", "seven"},
         2,
         "Level\tint\t12",
         "\"seven\" is not a 32-bit integer, and \"Level\" holds an integer (--int stores an integer, "
         "--string a string instead)"},
        {"--string stores one anyway", {"Level", "7", "--string"}, 0, "Level\tstring\t7", ""},
        {"a string key keeps its type", {"Level", "8"}, 0, "Level\tstring\t8", ""},
        {"--int makes it an integer again", {"Level", "9", "--int"}, 0, "Level\tint\t9", ""},
        {"the SDK's countdown is an integer",
         {"advertparam_levelend_it_levelinterval", "x"},
         2,
         "",
         "\"advertparam_levelend_it_levelinterval\" is read as an integer"},
        {"an unknown key is a string", {"note", "42"}, 0, "note\tstring\t42", ""},
        {"--int and --string together",
         {"note", "1", "--int", "--string"},
         2,
         "note\tstring\t42",
         "excludes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"prefs", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--data-dir", data});
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        if (*c.listed != '\0') {
            EXPECT_TRUE(
                contains(tavo({"prefs", "list", "--data-dir", data}).out, std::string(c.listed) + "\n"));
        }
    }
    EXPECT_FALSE(contains(tavo({"prefs", "list", "--data-dir", data}).out, "advertparam"));
}

// The commands that only read never make a data folder: a missing one is exit code 2, said so.
TEST_F(TavoCli, ReadingCommandsNeverCreateTheDataFolder) {
    const std::vector<std::vector<std::string>> commands{
        {"events"}, {"prefs", "list"}, {"prefs", "get", "Level"}, {"text", "level"}};
    for (auto args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const std::string command = args.size() > 1 && args[0] == "prefs" ? "prefs " + args[1] : args[0];
        args.insert(args.end(), {"--data-dir", data});
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tavo " + command + ": no data folder at " + data + "\n");
        EXPECT_FALSE(std::filesystem::exists(data));
    }
    // A command that writes makes it.
    EXPECT_EQ(tavo({"prefs", "set", "a", "b", "--data-dir", data}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_directory(data));
}

TEST_F(TavoCli, UnknownCommandsVersionAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // part of stdout
        std::string err;  // all of stderr
    };
    const std::vector<Case> cases{
        {{"lnit"},
         2,
         "",
         "tavo: 'lnit' is not a tavo command; did you mean 'init'? (tavo --help lists them)\n"},
        {{"simulat", "--levels", "3"},
         2,
         "",
         "tavo: 'simulat' is not a tavo command; did you mean 'simulate'? (tavo --help lists them)\n"},
        {{"frobnicate"}, 2, "", "tavo: 'frobnicate' is not a tavo command (tavo --help lists them)\n"},
        {{"help", "prefs", "lst"},
         2,
         "",
         "tavo: 'prefs lst' is not a tavo command; did you mean 'prefs list'? (tavo --help lists them)\n"},
        {{"--version"}, 0, "tavo " RINGROLL_VERSION "\n", ""},
        {{"help", "lint"}, 0, "--strict", ""},
        {{"help", "prefs", "set"}, 0, "--string", ""},
        {{"help"}, 0, "simulate", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto r = tavo(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out, c.out)) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(tavo({"help", "lint"}).out, tavo({"lint", "--help"}).out);
}

// `init` preloads this game's placements unless told which (another game's, or none).
TEST_F(TavoCli, InitPreloadsThePlacementsItIsGiven) {
    const std::string asked = "I TAVOMSG TAVOManager adver isLoadAdvertment placement ";
    const auto game = tavo({"init", "--data-dir", data});
    for (const char* placement : {"levelend_it", "banner_position", "gethint_rv"})
        EXPECT_TRUE(contains(game.out, asked + placement + " return")) << placement;
    const auto other = tavo({"init", "--data-dir", data, "--placements", "stage_end,gethint_rv"});
    EXPECT_TRUE(contains(other.out, "can not find placement name stage_end\n")) << other.out;
    EXPECT_TRUE(contains(other.out, asked + "gethint_rv return")) << other.out;
    EXPECT_FALSE(contains(other.out, asked + "levelend_it")) << other.out;
    const auto none = tavo({"init", "--data-dir", data, "--placements", ""});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_FALSE(contains(none.out, asked)) << none.out;
    EXPECT_EQ(tavo({"init", "--data-dir", data, "--app-id", "a b"}).exitCode, 2);
}
