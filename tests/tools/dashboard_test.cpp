// The dashboard: its token (constant-time comparison, the bearer header or ?token=, refused without it and
// never logged) and its page (the figures the report gives, every text from the store escaped), alone and
// served by `tavo serve`.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "CollectEndpoint.h"
#include "ConfigServer.h"
#include "DashboardEndpoint.h"
#include "DashboardPage.h"
#include "report/Report.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace ringroll::dashboard {
namespace {

using testsupport::TempDir;

constexpr const char* TOKEN = "s3cret-token-of-the-dashboard";

TEST(DashboardToken, IsComparedWhole) {
    struct Case {
        std::string given;
        bool equal;
    } cases[] = {{TOKEN, true},
                 {"s3cret-token-of-the-dashboarD", false},
                 {"s3cret-token-of-the-dashboar", false},  // a prefix
                 {std::string(TOKEN) + "x", false},
                 {"", false},
                 {std::string(TOKEN) + std::string(1, '\0'), false}};
    for (const Case& c : cases) EXPECT_EQ(tokensEqual(c.given, TOKEN), c.equal) << c.given;
    EXPECT_FALSE(tokensEqual("", "")) << "an empty token opens nothing";
}

TEST(DashboardToken, ComesFromTheBearerHeaderOrTheQuery) {
    struct Case {
        std::string authorization, query;
        std::optional<std::string> token;
    } cases[] = {
        {"Bearer abc", "", "abc"},
        {"bearer  abc ", "", "abc"},
        {"Basic abc", "", std::nullopt},
        {"Bearer ", "", std::nullopt},
        {"", "token=a%2Fb+c", "a/b c"},
        {"", "x=1&token=abc&y=2", "abc"},
        {"", "mytoken=abc", std::nullopt},
        {"Bearer fromheader", "token=fromquery", "fromheader"},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requestToken(c.authorization, c.query), c.token) << c.authorization << " ? " << c.query;
}

// A store with the events of a few simulated players of two variants, made by `tavo simulate` against a
// collector with an experiment.
class DashboardStore : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        const auto channel = *s_dir / "root" / "com.quillet.ringroll" / "official";
        for (int n : {1, 3}) {
            std::filesystem::create_directories(channel / ("every-" + std::to_string(n)));
            testsupport::writeText(channel / ("every-" + std::to_string(n)) / "gbcfg.json",
                                   R"({"channel": "official", "base_application_id": "com.quillet.ringroll",
                    "advertparam_levelend_it_lowerlevel": "2", "advertparam_levelend_it_levelinterval": ")" +
                                       std::to_string(n) + R"("})");
        }
        testsupport::writeText(channel / "experiments.json", R"({"name": "levelinterval",
 "variants": [{"name": "every-1", "weight": 1, "gbcfg": "every-1/gbcfg.json"},
              {"name": "every-3", "weight": 1, "gbcfg": "every-3/gbcfg.json"}]})");
        std::string why;
        auto store = collect::openStore("sqlite:" + storePath(), &why);
        ASSERT_TRUE(store) << why;
        ServeSettings settings;
        settings.root = *s_dir / "root";
        settings.collect = std::make_shared<collect::CollectEndpoint>(std::move(store));
        ConfigServer server(settings, [](std::string_view) {});
        ASSERT_TRUE(server.start(why)) << why;
        const auto r = testsupport::runProcess(
            TAVO_EXE, {"simulate", "--devices", "8", "--levels", "12", "--quit-per-interstitial", "0.1",
                       "--server", server.baseUrl(), "--collect", server.baseUrl(), "--allow-http",
                       "--data-dir", (*s_dir / "devices").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string storePath() { return (*s_dir / "events.db").string(); }
    static nlohmann::ordered_json reportJson() {
        std::string why;
        auto source = report::openReportSource("sqlite:" + storePath(), &why);
        EXPECT_TRUE(source) << why;
        const auto data = report::buildReport(*source, {}, {}, &why);
        EXPECT_TRUE(data) << why;
        return report::toJson(*data);
    }
    // The text of the element that holds a figure, or "" when the page has none.
    static std::string shown(const std::string& page, const std::string& name, const std::string& variant) {
        const std::string head = "data-figure=\"" + name + "\" data-variant=\"" + variant + "\">";
        const auto at = page.find(head);
        if (at == std::string::npos) return "";
        const auto from = at + head.size();
        return page.substr(from, page.find('<', from) - from);
    }
    static TempDir* s_dir;
};
TempDir* DashboardStore::s_dir = nullptr;

TEST_F(DashboardStore, ThePageShowsTheFiguresTheReportGives) {
    const auto report = reportJson();
    ASSERT_EQ(report["variants"].size(), 2u) << report.dump();
    const std::string page = dashboardPage(report, "sqlite:events.db");
    for (const auto& v : report["variants"]) {
        const std::string name = v["variant"].get<std::string>();
        EXPECT_EQ(shown(page, "players", name), std::to_string(v["players"].get<int64_t>()));
        EXPECT_EQ(shown(page, "levelEnds", name), std::to_string(v["levelEnds"].get<int64_t>()));
        char share[32];
        std::snprintf(share, sizeof share, "%.3f", v["rule"]["impressionsPerLevelEnd"].get<double>());
        EXPECT_EQ(shown(page, "impressionsPerLevelEnd", name), share);
        for (const auto& a : v["ads"])
            if (a["impressions"].get<int64_t>() > 0) {
                EXPECT_NE(page.find("data-figure=\"ads.impressions\" data-variant=\"" + name + "\">" +
                                    std::to_string(a["impressions"].get<int64_t>()) + "<"),
                          std::string::npos)
                    << a.dump();
            }
    }
    ASSERT_FALSE(report["comparisons"].empty());
    for (const auto& c : report["comparisons"]) {
        char value[32];
        std::snprintf(value, sizeof value, "%.3f", c["variantValue"].get<double>());
        EXPECT_EQ(shown(page, "variantValue", c["variant"].get<std::string>()).empty(), false);
        EXPECT_NE(page.find(value), std::string::npos) << c.dump();
    }
    // Charts are inline SVG; nothing is fetched and nothing runs.
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
    for (const char* external : {"<script", "src=", "href=", "@import", "url("})
        EXPECT_EQ(page.find(external), std::string::npos) << external;
}

TEST(DashboardPage, EscapesEveryTextFromTheStore) {
    auto report = nlohmann::ordered_json::parse(R"({"lastDay": "2024-01-01", "comparisons": [],
        "variants": [{"variant": "<img src=x onerror=alert(1)>", "players": 1, "events": 1, "playerDays": 1,
        "levelEnds": 0, "rule": {"impressionsPerLevelEnd": null}, "retention": {"day1": null, "day7": null},
        "revenueMicros": {"<b>": 5}, "funnel": [], "cohorts": [],
        "overTime": [{"hour": "2024-01-01T09:00:00", "network": "<script>x</script>", "impressions": 2}],
        "ads": [{"network": "\"net", "type": "t", "unit": "<u>", "placement": "&p", "loads": 1, "fills": 1,
                 "fillRate": 1.0, "impressions": 1, "clicks": 0, "failures": 0, "failedShows": 0,
                 "impressionsPerLevelEnd": null, "impressionsPerPlayerDay": 1.0, "revenueMicros": {}}]}]})");
    const std::string page = dashboardPage(report, "sqlite:<x>");
    for (const char* raw : {"<img", "<script", "<b>", "<u>", "<x>", "\"net", "&p<"})
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

// Log lines of a server under test.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    ConfigServer::LogSink sink() {
        return [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(line);
        };
    }
};

TEST_F(DashboardStore, TheServerAnswersTheTokensHolderOnlyAndNeverLogsTheToken) {
    ServeSettings settings;
    settings.root = *s_dir / "root";
    settings.dashboard =
        std::make_shared<DashboardEndpoint>(TOKEN, "sqlite:" + storePath(), report::PlacementMap{});
    Lines log;
    {
        ConfigServer server(settings, log.sink());
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        httplib::Client client("127.0.0.1", server.port());
        const auto bearer = client.Get("/dashboard", {{"Authorization", std::string("Bearer ") + TOKEN}});
        ASSERT_TRUE(bearer);
        EXPECT_EQ(bearer->status, 200);
        EXPECT_EQ(bearer->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(bearer->get_header_value("Cache-Control"), "no-store");
        EXPECT_NE(bearer->get_header_value("Content-Security-Policy").find("default-src 'none'"),
                  std::string::npos);
        EXPECT_NE(bearer->body.find("data-figure=\"players\""), std::string::npos);
        const auto query = client.Get(std::string("/dashboard?token=") + TOKEN);
        ASSERT_TRUE(query);
        EXPECT_EQ(query->status, 200);
        for (const httplib::Headers& headers :
             {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer wrong-token-of-the-dashboard"}},
              httplib::Headers{{"Authorization", std::string("Basic ") + TOKEN}}}) {
            const auto refused = client.Get("/dashboard?token=nope", headers);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->status, 401);
            EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer realm=\"dashboard\"");
            EXPECT_EQ(refused->body.find("data-figure"), std::string::npos);
            EXPECT_EQ(refused->body.find("players"), std::string::npos);
        }
        const auto posted = client.Post(std::string("/dashboard?token=") + TOKEN, "x", "text/plain");
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->status, 405);
        server.flushLog();
    }
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_FALSE(log.lines.empty());
    for (const std::string& line : log.lines) EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
}

TEST_F(DashboardStore, WithoutTheOptionThereIsNoDashboard) {
    ServeSettings settings;
    settings.root = *s_dir / "root";
    ConfigServer server(settings, [](std::string_view) {});
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    httplib::Client client("127.0.0.1", server.port());
    const auto r = client.Get(std::string("/dashboard?token=") + TOKEN);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
}

TEST(DashboardCommand, ATokenTooShortIsRefusedAndNoTokenLeavesItOff) {
    TempDir dir;
    std::filesystem::create_directories(dir / "root");
    const std::string store = "sqlite:" + (dir / "events.db").string();
    const auto shortToken =
        testsupport::runProcess(TAVO_EXE, {"serve", "--root", (dir / "root").string(), "--port", "0",
                                           "--collect", store, "--dashboard", "--dashboard-token", "short"});
    EXPECT_EQ(shortToken.exitCode, 2);
    EXPECT_NE(shortToken.err.find("at least 16 characters"), std::string::npos) << shortToken.err;
    const auto noCollect = testsupport::runProcess(
        TAVO_EXE, {"serve", "--root", (dir / "root").string(), "--dashboard", "--dashboard-token", TOKEN});
    EXPECT_EQ(noCollect.exitCode, 2);
    EXPECT_NE(noCollect.err.find("--collect"), std::string::npos) << noCollect.err;
}

}  // namespace
}  // namespace ringroll::dashboard
