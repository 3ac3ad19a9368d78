// The SDK's packaged settings: the shipped file, defaults, every value passed over with its error line, the
// accepted forms of the server address, and the process-wide copy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SdkFixture.h"
#include "tavo/TAVOSettings.h"
#include "tavo/platform/Files.h"

namespace {

using tavo::TAVOSettings;
using Lines = std::vector<std::string>;

class SettingsTest : public testsupport::SdkFixture {
  protected:
    // The lines keep their full prefix, and those of other classes are left out, so an empty
    // result means that the settings code had nothing to report.
    Lines settingsLines() const { return log.withPrefix("TAVOMSG TAVOSettings "); }
};

void expectDefaults(const TAVOSettings::Values& v) {
    const TAVOSettings::Values d;
    EXPECT_EQ(v.configServer, "https://config.quillet.example");
    EXPECT_EQ(v.feedbackAddress, d.feedbackAddress);
    EXPECT_EQ(v.privacyLink, d.privacyLink);
    EXPECT_EQ(v.shareSubject, d.shareSubject);
    EXPECT_EQ(v.shareBody, d.shareBody);
    EXPECT_FALSE(v.web.allowHttp);
    EXPECT_EQ(v.web.caBundle, "");
    EXPECT_EQ(v.web.connectTimeout.count(), 10'000);
    EXPECT_EQ(v.web.totalTimeout.count(), 30'000);
    EXPECT_EQ(v.web.maxBodyBytes, 1024u * 1024u);
    EXPECT_FALSE(v.refreshAfterInit);
    EXPECT_EQ(v.collectorUrl, "");
}

TEST_F(SettingsTest, TheShippedFileIsCleanAndKeepsTheGamesKeys) {
    const auto text =
        tavo::platform::readWholeFile(testsupport::sourceDir() / "assets" / "data" / "settings.json");
    ASSERT_TRUE(text);
    const TAVOSettings::Values v = TAVOSettings::parse(text);
    EXPECT_EQ(settingsLines(), Lines{});
    // The game names its own share texts; the SDK's defaults name no game.
    EXPECT_EQ(v.shareSubject, "Ring Roll");
    EXPECT_EQ(TAVOSettings::Values{}.shareSubject, "");
    EXPECT_EQ(v.configServer, "https://config.quillet.example");
    for (const char* key : {"share_link", "more_url", "rate_url"})
        EXPECT_NE(text->find(std::string("\"") + key + "\""), std::string::npos) << key;
}

TEST_F(SettingsTest, AMissingOrBrokenFileGivesTheDefaults) {
    expectDefaults(TAVOSettings::load());
    EXPECT_EQ(settingsLines(),
              Lines{"TAVOMSG TAVOSettings settings.json could not be read, using the defaults"});
    EXPECT_EQ(log.lines().back().severity, tavo::platform::LogSeverity::Warning);

    log.clear();
    expectDefaults(TAVOSettings::parse(std::string(R"(["config_server"])")));
    ASSERT_EQ(settingsLines().size(), 1u);
    EXPECT_TRUE(settingsLines()[0].starts_with("TAVOMSG TAVOSettings settings.json is not a JSON object ("));
    EXPECT_TRUE(settingsLines()[0].ends_with("), using the defaults"));
}

TEST_F(SettingsTest, EachBadValueIsNamedAndItsDefaultKept) {
    struct Case {
        const char* json;  // one key
        std::string line;  // after "TAVOMSG TAVOSettings settings.json "
    };
    const std::string server = ", using \"https://config.quillet.example\"";
    const std::vector<Case> cases{
        {R"("config_server":"http://127.0.0.1:8080")",
         R"("config_server" is plain http, which is not allowed: "http://127.0.0.1:8080")" + server},
        {R"("config_server":"ftp://h")", R"("config_server" is not an https address: "ftp://h")" + server},
        {R"("config_server":"config.quillet.com")",
         R"("config_server" is not an https address: "config.quillet.com")" + server},
        {R"("config_server":"https://")", R"("config_server" has no host: "https://")" + server},
        {R"("config_server":"https://:8443")", R"("config_server" has no host: "https://:8443")" + server},
        {R"("config_server":"https://me@h")",
         R"("config_server" holds a user name: "https://me@h")" + server},
        {R"("config_server":"https://h/?x=1")",
         R"("config_server" holds a query or fragment: "https://h/?x=1")" + server},
        {R"("config_server":"https://h p")",
         R"("config_server" holds blanks or control characters: "https://h p")" + server},
        {R"("config_server":"https://h:0")",
         R"("config_server" has a port that is not a number from 1 to 65535: "https://h:0")" + server},
        {R"("config_server":"https://h:65536")",
         R"("config_server" has a port that is not a number from 1 to 65535: "https://h:65536")" + server},
        {R"("config_server":"https://h_x")",
         R"("config_server" has a host that is not a name or an address: "https://h_x")" + server},
        {R"("config_server":42)", R"("config_server" is not a string: 42)" + server},
        {R"("web_total_timeout_ms":"500")",
         R"("web_total_timeout_ms" is not an integer from 1 to 600000: "500", using 30000)"},
        {R"("web_total_timeout_ms":0)",
         R"("web_total_timeout_ms" is not an integer from 1 to 600000: 0, using 30000)"},
        {R"("web_connect_timeout_ms":600001)",
         R"("web_connect_timeout_ms" is not an integer from 1 to 600000: 600001, using 10000)"},
        {R"("web_connect_timeout_ms":1.5)",
         R"("web_connect_timeout_ms" is not an integer from 1 to 600000: 1.5, using 10000)"},
        {R"("web_max_body_bytes":4194305)",
         R"("web_max_body_bytes" is not an integer from 1 to 4194304: 4194305, using 1048576)"},
        {R"("web_max_body_bytes":true)",
         R"("web_max_body_bytes" is not an integer from 1 to 4194304: true, using 1048576)"},
        {R"("web_allow_http":"yes")", R"("web_allow_http" is not a boolean: "yes", using false)"},
        {R"("refresh_after_init":1)", R"("refresh_after_init" is not a boolean: 1, using false)"},
        {R"("feedback_address":"nobody")",
         R"("feedback_address" is not a mail address: "nobody", using "feedback@quillet.example")"},
        {R"("feedback_address":"a@b@c")",
         R"("feedback_address" is not a mail address: "a@b@c", using "feedback@quillet.example")"},
        {R"("feedback_address":"")",
         R"("feedback_address" is not a mail address: "", using "feedback@quillet.example")"},
        {R"x("privacy_link":"javascript:alert(1)")x",
         R"x("privacy_link" is not an https, http, mailto or market link: "javascript:alert(1)", using "https://quillet.example/privacy")x"},
        {R"("share_subject":5)", R"("share_subject" is not a string: 5, using "")"},
        {R"("web_ca_bundle":["a"])", R"("web_ca_bundle" is not a string: ["a"], using "")"},
        {R"("collector_url":"http://127.0.0.1:8080")",
         R"("collector_url" is plain http, which is not allowed: "http://127.0.0.1:8080", using "" (off))"},
        {R"("collector_url":"https://c/?q")",
         R"("collector_url" holds a query or fragment: "https://c/?q", using "" (off))"},
        {R"("collector_url":true)", R"("collector_url" is not a string: true, using "" (off))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        log.clear();
        expectDefaults(TAVOSettings::parse("{" + std::string(c.json) + "}"));
        EXPECT_EQ(settingsLines(), Lines{"TAVOMSG TAVOSettings settings.json " + c.line});
        EXPECT_EQ(log.errors().size(), 1u);
    }
}

TEST_F(SettingsTest, GoodValuesAreTakenAndTheServerAddressNormalised) {
    const auto v = TAVOSettings::parse(std::string(R"({
        "share_link": "https://x", "more_url": "https://y", "rate_url": "market://z", "unknown": [1],
        "config_server": "HTTPS://Config.Example:8443/tavo/", "feedback_address": "help@quillet.example",
        "privacy_link": "https://quillet.example/p", "share_subject": "", "share_body": "Play: https://x",
        "web_connect_timeout_ms": 250, "web_total_timeout_ms": 600000, "web_max_body_bytes": 4194304,
        "web_allow_http": false, "web_ca_bundle": "ca.pem", "refresh_after_init": true,
        "collector_url": "https://Collect.Example/"})"));
    EXPECT_EQ(settingsLines(), Lines{});
    EXPECT_EQ(v.configServer, "https://Config.Example:8443/tavo");
    EXPECT_EQ(v.feedbackAddress, "help@quillet.example");
    EXPECT_EQ(v.privacyLink, "https://quillet.example/p");
    EXPECT_EQ(v.shareSubject, "");
    EXPECT_EQ(v.shareBody, "Play: https://x");
    EXPECT_EQ(v.web.connectTimeout.count(), 250);
    EXPECT_EQ(v.web.totalTimeout.count(), 600'000);
    EXPECT_EQ(v.web.maxBodyBytes, 4u * 1024u * 1024u);
    EXPECT_EQ(v.web.caBundle, "ca.pem");
    EXPECT_TRUE(v.refreshAfterInit);
    EXPECT_EQ(v.collectorUrl, "https://Collect.Example");

    // Plain http stands only beside "web_allow_http" true, wherever that key is in the file.
    const auto http =
        TAVOSettings::parse(std::string(R"({"config_server":"http://[::1]:8080","web_allow_http":true})"));
    EXPECT_EQ(settingsLines(), Lines{});
    EXPECT_EQ(http.configServer, "http://[::1]:8080");
    EXPECT_TRUE(http.web.allowHttp);
}

TEST_F(SettingsTest, TheProcessCopyIsReadOnceFromThePackagedFileUntilReplaced) {
    writePackaged("settings.json",
                  R"({"config_server":"https://one.example","web_ca_bundle":"certs/ca.pem"})");
    // The first call reads the file and keeps the result, so the file has to be written before it.
    EXPECT_EQ(TAVOSettings::current().configServer, "https://one.example");
    // A relative CA bundle is found in the packaged data folder.
    EXPECT_EQ(TAVOSettings::current().web.caBundle, files->packagedDataPath() + "/certs/ca.pem");

    writePackaged("settings.json", R"({"config_server":"https://two.example"})");
    // The file now names two.example, but the copy still answers with the first address; load()
    // reads the file anew.
    EXPECT_EQ(TAVOSettings::current().configServer, "https://one.example");
    EXPECT_EQ(TAVOSettings::load().configServer, "https://two.example");

    TAVOSettings::Values replaced;
    replaced.configServer = "https://three.example";
    // The whole set is replaced, so fields not filled in above take their defaults and not the
    // values read from the file.
    TAVOSettings::set(replaced);
    EXPECT_EQ(TAVOSettings::current().configServer, "https://three.example");
}

}  // namespace
