#include <gtest/gtest.h>

#include "tavo/platform/Text.h"

namespace {

using tavo::platform::text::appendJsonQuoted;
using tavo::platform::text::escapeControls;
using tavo::platform::text::escapeForListing;
using tavo::platform::text::jsonQuoted;
using tavo::platform::text::percentDecoded;
using tavo::platform::text::percentEncoded;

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

// Each input as a JSON string literal and as a value in a tab-separated listing.
TEST(Text, JsonQuotingAndListingEscapes) {
    struct Case {
        std::string_view in, json, listing;
    } cases[] = {
        {"plain 李 text", R"("plain 李 text")", "plain 李 text"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")", R"(say "hi" \\ bye)"},
        {"a\tb\nc\rd", R"("a\u0009b\u000ac\u000dd")", R"(a\tb\nc\rd)"},
        // A backslash and "n" stays apart from a line feed in the listing.
        {R"(\n)", R"("\\n")", R"(\\n)"},
        // Other control characters: escaped in both (DEL in the listing only), as "\xNN" in the listing.
        {std::string_view("\0\x01\x1b[2J\x1f \x7f", 9), "\"\\u0000\\u0001\\u001b[2J\\u001f \x7f\"",
         R"(\x00\x01\x1b[2J\x1f \x7f)"},
        // A backslash and "x1b" stays apart from an ESC.
        {R"(\x1b)", R"("\\x1b")", R"(\\x1b)"},
        {"\xe6\x9d\x8e\xff", "\"\xe6\x9d\x8e\xff\"", "\xe6\x9d\x8e\xff"},
        {"", R"("")", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonQuoted(c.in), c.json) << c.in;
        EXPECT_EQ(escapeForListing(c.in), c.listing) << c.in;
    }
    std::string out = "key=";
    appendJsonQuoted(out, "v\"");
    EXPECT_EQ(out, R"(key="v\"")");
}

}  // namespace
