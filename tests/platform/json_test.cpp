#include <gtest/gtest.h>

#include <filesystem>

#include "support/Fakes.h"
#include "support/TestData.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/json/Json.h"

using tavo::platform::JsonObject;
using tavo::platform::parseJson;
using tavo::platform::parseJsonObject;

TEST(Json, LookupIsExactAndAbsentIsNull) {
    std::string why;
    const auto r = parseJsonObject(R"({"Key":1,"key":"two","nested":{"deep":true},"nul":null})", &why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->get("key").asString(), std::optional<std::string>("two"));
    EXPECT_EQ(r->get("Key").asInt(), std::optional<int64_t>(1));
    EXPECT_TRUE(r->get("KEY").isNull());
    EXPECT_TRUE(r->get("deep").isNull());  // top-level keys only
    EXPECT_EQ(r->get("nul").asString(), std::nullopt);
    EXPECT_FALSE(r->get("nested").get("deep").isNull());
}

TEST(Json, Conversions) {
    const auto r =
        parseJson(R"([12, -3, 1.5, 4.0, "7", "-8", "+9", "x1", "", true, "true", null, [1], {"a":1},
                                  18446744073709551615, 9223372036854775807])");
    ASSERT_TRUE(r);
    const auto e = r->elements();
    ASSERT_EQ(e.size(), 16u);
    struct Expect {
        std::optional<std::string> str;
        std::optional<int64_t> integer;
        std::optional<bool> boolean;
    };
    const Expect expected[] = {{"12", 12, {}},
                               {"-3", -3, {}},
                               {"1.5", {}, {}},
                               {"4.0", 4, {}},
                               {"7", 7, {}},
                               {"-8", -8, {}},
                               {"+9", 9, {}},
                               {"x1", {}, {}},
                               {"", {}, {}},
                               {"true", {}, true},
                               {"true", {}, {}},
                               {{}, {}, {}},
                               {"[1]", {}, {}},
                               {"{\"a\":1}", {}, {}},
                               {"18446744073709551615", {}, {}},
                               {"9223372036854775807", INT64_MAX, {}}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].asString(), expected[i].str) << i;
        EXPECT_EQ(e[i].asInt(), expected[i].integer) << i;
        EXPECT_EQ(e[i].asBool(), expected[i].boolean) << i;
    }
}

TEST(Json, DocumentOrderAndLifetime) {
    JsonObject inner;
    {
        const auto r = parseJsonObject(R"({"z":1,"a":2,"m":{"list":["x","y"]}})");
        ASSERT_TRUE(r);
        std::vector<std::string> keys;
        for (const auto& [k, v] : r->entries()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
        inner = r->get("m").get("list");
    }
    // The handle keeps its document alive after the parse result is gone.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner.at(1).asString(), std::optional<std::string>("y"));
    EXPECT_TRUE(inner.at(2).isNull());
}

TEST(Json, FailuresAreMessagesWithPositions) {
    const struct {
        std::string text;
        const char* mentions;
    } cases[] = {{"{\"a\":", "byte 6"},
                 {"[1,]", "byte 4"},
                 {"", "byte 1"},
                 {std::string(100, '[') + std::string(100, ']'), "nesting deeper than 64 levels at byte 65"},
                 {"\"\xff\"", "UTF-8"}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(parseJson(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(parseJson(std::string(5000, ' ') + "1", &why, {.maxBytes = 4096, .maxDepth = 64}));
    EXPECT_NE(why.find("over the limit of 4096 bytes"), std::string::npos) << why;
    EXPECT_FALSE(parseJsonObject("[1]", &why));
    EXPECT_EQ(why, "the top level is not a JSON object");
    EXPECT_FALSE(parseJson("[1,]"));  // the reason is optional
}

// Every conformance file: valid texts accepted, invalid ones refused, the rest answered either way.
TEST(Json, ConformanceSuite) {
    int files = 0;
    for (const auto& path : testsupport::jsonTestSuiteFiles()) {
        const std::string name = path.filename().string();
        const auto text = tavo::platform::readWholeFile(path);
        ASSERT_TRUE(text) << name;
        std::string why;
        const auto r = parseJson(*text, &why);
        ++files;
        if (name[0] == 'y') {
            EXPECT_TRUE(r) << name << ": " << why;
        } else if (name[0] == 'n') {
            EXPECT_FALSE(r) << name;
        }
        if (!r) {
            EXPECT_FALSE(why.empty());
        }
    }
    EXPECT_GT(files, 300);
}
