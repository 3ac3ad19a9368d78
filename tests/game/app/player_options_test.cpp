// The player's command line: the ad sandbox settings and the inspector flag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PlayerOptions.h"

namespace {

using ringroll::app::PlayerOptions;

std::optional<int> parse(std::vector<std::string> args, PlayerOptions& options) {
    args.insert(args.begin(), "ringroll");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ringroll::app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), options);
}

TEST(PlayerOptions, AdSandboxSettingsAndTheInspector) {
    PlayerOptions defaults;
    ASSERT_EQ(parse({}, defaults), std::nullopt);
    const tavo::platform::SandboxSettings today;
    EXPECT_EQ(defaults.adSandbox.fillRate, today.fillRate);
    EXPECT_EQ(defaults.adSandbox.loadLatencySeconds, today.loadLatencySeconds);
    EXPECT_EQ(defaults.adSandbox.seed, today.seed);
    EXPECT_EQ(defaults.adSandbox.showFailureRate, today.showFailureRate);
    EXPECT_EQ(defaults.adSandbox.clickRate, today.clickRate);
    EXPECT_EQ(defaults.adSandbox.unityErrorRate, today.unityErrorRate);
    EXPECT_FALSE(defaults.adInspector);

    PlayerOptions o;
    ASSERT_EQ(parse({"--ad-fill", "0.3", "--ad-latency", "2.5", "--ad-seed", "9", "--ad-inspector",
                     "--ad-show-failures", "0.25", "--ad-clicks", "0.5", "--ad-unity-errors", "1"},
                    o),
              std::nullopt);
    EXPECT_EQ(o.adSandbox.showFailureRate, 0.25);
    EXPECT_EQ(o.adSandbox.clickRate, 0.5);
    EXPECT_EQ(o.adSandbox.unityErrorRate, 1.0);
    EXPECT_EQ(o.adSandbox.fillRate, 0.3);
    EXPECT_EQ(o.adSandbox.loadLatencySeconds, 2.5);
    EXPECT_EQ(o.adSandbox.seed, 9u);
    EXPECT_TRUE(o.adInspector);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--ad-fill", "1.5"}, std::vector<std::string>{"--ad-fill", "nan"},
          std::vector<std::string>{"--ad-latency", "-1"}, std::vector<std::string>{"--ad-clicks", "nan"},
          std::vector<std::string>{"--ad-show-failures", "2"},
          std::vector<std::string>{"--ad-unity-errors", "-0.1"}}) {
        SCOPED_TRACE(bad[0] + " " + bad[1]);
        PlayerOptions refused;
        const auto exit = parse(bad, refused);
        ASSERT_TRUE(exit.has_value());
        EXPECT_NE(*exit, 0);
    }
}

// Usage errors are exit code 2, and a range reads as one ("from 0 to 1"), not as the largest double.
TEST(PlayerOptions, UsageErrorsAreExitTwoWithReadableRanges) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames", "-1"}, "--frames: \"-1\" is not a number of frames (0 or more)"},
        {{"--frames", "ten"}, "--frames: \"ten\" is not a number of frames (0 or more)"},
        {{"--fixed-dt", "5"}, "--fixed-dt: 5 is out of range: expected from 0.000001 to 1"},
        {{"--ad-fill", "1.5"}, "--ad-fill: 1.5 is out of range: expected from 0 to 1"},
        {{"--ad-latency", "x"}, "--ad-latency: \"x\" is not a number (expected from 0 to 60)"},
        {{"--no-such-option"}, "--no-such-option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        PlayerOptions o;
        testing::internal::CaptureStderr();
        const auto exit = parse(c.args, o);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(*exit, 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_LT(err.size(), 200u) << err;
    }
    PlayerOptions help;
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse({"--help"}, help), std::optional<int>(0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--ad-fill"), std::string::npos);
    PlayerOptions frames;
    EXPECT_EQ(parse({"--frames", "120"}, frames), std::nullopt);
    EXPECT_EQ(frames.frames, 120u);
}

}  // namespace
