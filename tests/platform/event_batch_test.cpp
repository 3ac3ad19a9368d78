// The delivery's wire format: gzip bounded on the way in, and every field of a batch checked.

#include <gtest/gtest.h>

#include <string>

#include "tavo/desktop/EventBatch.h"
#include "tavo/desktop/Gzip.h"

namespace tavo::platform {
namespace {

EventBatch sampleBatch() {
    EventBatch b;
    b.context = {"com.quillet.ringroll", "1.0.0", "official", "7f3e9a01c2b4d5e6", "exp-a"};
    b.dropped = 3;
    b.events.push_back(
        {41, 638500000000000000, "umeng", "um_plus_game_level", "reporter,unity|game_level,3"});
    b.events.push_back({42, 638500000000000001, "umeng", "ADSHOW_levelend_it_show", "reporter,unity"});
    return b;
}

TEST(Gzip, RoundTripsAndRefusesWhatIsNotOneWholeMember) {
    const std::string text(100'000, 'a');
    const std::string gz = gzip::compressed(text);
    ASSERT_LT(gz.size(), 1000u);
    std::string out;
    EXPECT_EQ(gzip::decompress(gz, text.size(), out), gzip::Inflated::Ok);
    EXPECT_EQ(out, text);

    EXPECT_EQ(gzip::decompress(gz.substr(0, gz.size() - 4), text.size(), out), gzip::Inflated::Malformed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(gzip::decompress(gz + "x", text.size(), out), gzip::Inflated::Malformed);
    EXPECT_EQ(gzip::decompress("not gzip at all", text.size(), out), gzip::Inflated::Malformed);
    std::string badCheck = gz;
    badCheck[badCheck.size() - 6] ^= 0x55;  // the CRC-32 of the trailer
    EXPECT_EQ(gzip::decompress(badCheck, text.size(), out), gzip::Inflated::Malformed);
}

TEST(Gzip, ABombStopsAtTheLimit) {
    // 64 MiB of zeros compress to about 64 KiB; inflating stops one chunk past 1 MiB.
    const std::string gz = gzip::compressed(std::string(64u << 20, '\0'), 9);
    ASSERT_LT(gz.size(), 100'000u);
    std::string out;
    EXPECT_EQ(gzip::decompress(gz, 1u << 20, out), gzip::Inflated::TooLarge);
    EXPECT_TRUE(out.empty());
}

TEST(EventBatch, EncodesAndDecodesEveryField) {
    const EventBatch b = sampleBatch();
    std::string why;
    const auto back = batch::decode(batch::encode(b), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->context.app, b.context.app);
    EXPECT_EQ(back->context.version, b.context.version);
    EXPECT_EQ(back->context.channel, b.context.channel);
    EXPECT_EQ(back->context.device, b.context.device);
    EXPECT_EQ(back->context.experiment, b.context.experiment);
    EXPECT_EQ(back->dropped, 3);
    ASSERT_EQ(back->events.size(), 2u);
    EXPECT_EQ(back->events[0].seq, 41);
    EXPECT_EQ(back->events[0].time, 638500000000000000);
    EXPECT_EQ(back->events[0].params, "reporter,unity|game_level,3");
    EXPECT_EQ(back->events[1].name, "ADSHOW_levelend_it_show");
}

struct BadBatch {
    const char* what;
    const char* json;
    const char* named;  // what the reason must mention
};

const std::string CTX =
    R"("v":1,"app":"com.a.b","version":"1.0","channel":"c","device":"d1","experiment":"","dropped":0)";
std::string withEvents(const std::string& events) {
    return "{" + CTX + ",\"events\":[" + events + "]}";
}
const std::string GOOD_EVENT = R"({"seq":1,"time":5,"vendor":"umeng","name":"x","params":""})";

TEST(EventBatch, RefusesEveryBrokenRuleAndNamesTheField) {
    const std::string table[][2] = {
        {"[1,2]", "object"},
        {"{" + CTX + "}", "\"events\""},
        {withEvents(GOOD_EVENT).replace(1, 6, "\"v\":2,"), "\"v\""},
        {withEvents(""), "\"events\""},
        {withEvents(GOOD_EVENT).insert(1, "\"extra\":1,"), "unknown field \"extra\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"umeng","name":"x","params":"","more":1})"),
         "unknown field"},
        {withEvents(R"({"seq":"1","time":5,"vendor":"umeng","name":"x","params":""})"), "\"seq\""},
        {withEvents(R"({"seq":1.5,"time":5,"vendor":"umeng","name":"x","params":""})"), "\"seq\""},
        {withEvents(R"({"seq":0,"time":5,"vendor":"umeng","name":"x","params":""})"), "\"seq\""},
        {withEvents(R"({"seq":9007199254740992,"time":5,"vendor":"umeng","name":"x","params":""})"),
         "\"seq\""},
        {withEvents(R"({"seq":1,"time":-1,"vendor":"umeng","name":"x","params":""})"), "\"time\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"um eng","name":"x","params":""})"), "\"vendor\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"umeng","name":"","params":""})"), "\"name\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"umeng","name":"a\nb","params":""})"), "\"name\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"umeng","name":"x","params":"a\u0000b"})"), "\"params\""},
        {withEvents(R"({"seq":1,"time":5,"vendor":"umeng","name":"x","params":")" + std::string(16385, 'p') +
                    "\"}"),
         "\"params\""},
        {withEvents(GOOD_EVENT + "," + GOOD_EVENT), "increase"},
        {withEvents(GOOD_EVENT).replace(withEvents(GOOD_EVENT).find("\"d1\""), 4, "\"../etc\""),
         "\"device\""},
        {withEvents(GOOD_EVENT).replace(withEvents(GOOD_EVENT).find("\"com.a.b\""), 9, "\"\""), "\"app\""},
        {withEvents(GOOD_EVENT).replace(withEvents(GOOD_EVENT).find("\"1.0\""), 5, "\"1 0\""), "\"version\""},
        {withEvents(GOOD_EVENT).replace(withEvents(GOOD_EVENT).find("\"dropped\":0"), 11, "\"dropped\":-1"),
         "\"dropped\""},
        {"{\"events\":[[[[[[[[1]]]]]]]]}", "JSON"},
        {withEvents(GOOD_EVENT).insert(1, "\"key\":\"\","), "\"key\""},
        {withEvents(GOOD_EVENT).insert(1, "\"key\":7,"), "\"key\""},
        {withEvents(GOOD_EVENT).insert(1, "\"key\":\"" + std::string(63, 'a') + "\","), "\"key\""},
        {withEvents(GOOD_EVENT).insert(1, "\"key\":\"" + std::string(64, 'A') + "\","), "\"key\""},
        {withEvents(GOOD_EVENT).insert(1, "\"key\":\"" + std::string(63, 'a') + "g\","), "\"key\""},
    };
    for (const auto& [json, named] : table) {
        std::string why;
        bool tooMany = true;
        EXPECT_FALSE(batch::decode(json, &why, &tooMany)) << json.substr(0, 200);
        EXPECT_NE(why.find(named), std::string::npos) << json.substr(0, 200) << " -> " << why;
        EXPECT_FALSE(tooMany);
    }
    std::string why;
    EXPECT_TRUE(batch::decode(withEvents(GOOD_EVENT), &why)) << why;
}

TEST(EventBatch, AKeyIsOptionalAndGoesBothWays) {
    EventBatch b = sampleBatch();
    EXPECT_EQ(batch::encode(b).find("\"key\""), std::string::npos);  // as devices from before keys send
    b.context.key = std::string(32, 'a') + std::string(32, '7');
    std::string why;
    const auto back = batch::decode(batch::encode(b), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->context.key, b.context.key);
    EXPECT_TRUE(batch::decode(withEvents(GOOD_EVENT), &why)) << why;
}

TEST(EventBatch, MoreThanTheBoundIsTooMany) {
    std::string events;
    for (std::size_t i = 1; i <= batch::MAX_EVENTS + 1; ++i) {
        if (i > 1) events += ",";
        events += R"({"seq":)" + std::to_string(i) + R"(,"time":5,"vendor":"umeng","name":"x","params":""})";
    }
    bool tooMany = false;
    EXPECT_FALSE(batch::decode(withEvents(events), nullptr, &tooMany));
    EXPECT_TRUE(tooMany);
}

TEST(EventBatch, Utf8IsCheckedStrictly) {
    EXPECT_TRUE(batch::validUtf8("plain"));
    EXPECT_TRUE(batch::validUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    EXPECT_TRUE(batch::validUtf8("\xf0\x9f\x99\x82"));
    EXPECT_FALSE(batch::validUtf8("\xc0\xaf"));          // overlong "/"
    EXPECT_FALSE(batch::validUtf8("\xed\xa0\x80"));      // a surrogate
    EXPECT_FALSE(batch::validUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(batch::validUtf8("\xe4\xb8"));          // cut short
}

}  // namespace
}  // namespace tavo::platform
