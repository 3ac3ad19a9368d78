#include <gtest/gtest.h>

#include "tavo/platform/Text.h"

namespace {

using platform::text::escapeControls;
using platform::text::percentDecoded;
using platform::text::percentEncoded;

TEST(Text, PercentEncodingKeepsOnlyUnreservedBytesAndTheOnesAsked) {
    struct Case {
        std::string_view in, keep, out;
    } cases[] = {
        {"abcXYZ019-._~", "", "abcXYZ019-._~"},
        {"a b&c=d+e", "", "a%20b%26c%3Dd%2Be"},
        {"李", "", "%E6%9D%8E"},
        {std::string_view("\0\x7f\xff", 3), "", "%00%7F%FF"},
        {"me+tag@example.com", "@+", "me+tag@example.com"},
        {std::string_view("a\0b", 3), std::string_view("\0", 1), "a%00b"},  // NUL is never kept
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEncoded(c.in, c.keep), c.out) << c.in;
}

TEST(Text, PercentDecodingRoundTripsAndRefusesBrokenEscapes) {
    const std::string all = [] {
        std::string s;
        for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
        return s;
    }();
    EXPECT_EQ(percentDecoded(percentEncoded(all), false), all);
    EXPECT_EQ(percentDecoded("a+b%2b%2B", true), std::optional<std::string>("a b++"));
    EXPECT_EQ(percentDecoded("a+b", false), std::optional<std::string>("a+b"));
    for (const char* broken : {"%", "%4", "%4g", "x%zz", "%%41"})
        EXPECT_EQ(percentDecoded(broken, true), std::nullopt);
}

TEST(Text, ControlCharactersBecomeVisible) {
    EXPECT_EQ(escapeControls(std::string_view("a\nb\x1f\x7f\0z", 7)), "a\\x0ab\\x1f\\x7f\\x00z");
    EXPECT_EQ(escapeControls("plain 李 text"), "plain 李 text");
}

}  // namespace
