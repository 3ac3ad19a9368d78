// `tavo refresh` end to end: the tavo program against the configuration server on 127.0.0.1 over HTTPS,
// with a certificate authority made at test time; what it prints, what it stores in the data folder, what
// the server saw, and what the next start makes of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include <thread>

#include "ConfigServer.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/RemoteFixture.h"
#include "support/WebFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::TempDir;
using testsupport::writeText;
using Lines = std::vector<std::string>;

constexpr const char* PACKAGE = "com.quillet.ringroll";  // the packaged configuration's base_application_id
const std::string GB_REMOTE =
    R"({"appname":"Ring Roll Remote","channel":"official","base_application_id":"com.quillet.ringroll"})";
const std::string AD_REMOTE =
    R"({"vendorList":[{"name":"Admob","appid":"ca-app-pub-1"}],"placeList":[{"name":"remote_it","type":"Interstitial",)"
    R"("playModel":"Priority","launchTime":0,"show":true,"adList":[{"source":"Admob","adid":"ca-2","loadSecond":0,)"
    R"("showTimes":0}]}]})";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The output from the first line holding `marker` on; empty when there is none.
std::string from(const std::string& out, const std::string& marker) {
    const auto at = out.find(marker);
    return at == std::string::npos ? std::string() : out.substr(at);
}

// The server's log lines reach the sink from the log's own thread: each look first waits for the lines
// logged so far (`settle`).
class ServerLog {
  public:
    std::function<void()> settle;
    ringroll::ConfigServer::LogSink sink() {
        return [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line);
        };
    }
    // The request lines ("... POST /appserver/index.php/GetGBConfig package=... status=200").
    Lines requests() {
        if (settle) settle();
        std::lock_guard<std::mutex> lock(m_mutex);
        Lines out;
        for (const auto& l : m_lines)
            if (contains(l, " status=")) out.push_back(l);
        return out;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

  private:
    std::mutex m_mutex;
    Lines m_lines;
};

// A server over HTTPS that answers each configuration request with a body of the test's, whatever it is:
// what a hostile or broken server sends (the configuration server itself never serves a file the SDK would
// refuse).
class RawBodyServer {
  public:
    explicit RawBodyServer(const std::string& body) : RawBodyServer(body, body) {}
    RawBodyServer(std::string gb, std::string ad)
        : m_server(testsupport::testPki().good.cert.c_str(), testsupport::testPki().good.key.c_str()) {
        m_server.Post(".*", [gb = std::move(gb), ad = std::move(ad)](const httplib::Request& req,
                                                                     httplib::Response& res) {
            res.set_content(req.path.ends_with("GetADConfig") ? ad : gb, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");  // listening from here on
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~RawBodyServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

  private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

class RefreshTest : public ::testing::Test {
  protected:
    RefreshTest() {
        serverLog.settle = [this] {
            if (server) server->flushLog();
        };
        fs::copy(testsupport::sourceDir() / "assets", assets.path(), fs::copy_options::recursive);
    }

    // Serves `root` over HTTPS with the given certificate; answers its base address.
    std::string serve(const testsupport::TestPki::Pair& tls, ringroll::ServeSettings settings = {}) {
        settings.root = root.path();
        settings.tlsCert = tls.cert;
        settings.tlsKey = tls.key;
        server = std::make_unique<ringroll::ConfigServer>(settings, serverLog.sink());
        std::string error;
        EXPECT_TRUE(server->start(error)) << error;
        return server->baseUrl();
    }
    void configure(const std::string& channel, const std::string& gb, const std::string& ad) {
        if (!gb.empty()) writeText(root / PACKAGE / channel / "gbcfg.json", gb);
        if (!ad.empty()) writeText(root / PACKAGE / channel / "adcfg.json", ad);
    }
    // Replaces the packaged settings file.
    void settings(const std::string& json) { writeText(assets / "data" / "settings.json", json); }

    ProcessResult tavo(std::vector<std::string> args) {
        args.insert(args.end(), {"--data-dir", data.string(), "--assets", assets.path().string()});
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    ProcessResult refresh(const std::string& serverUrl) {
        return tavo({"refresh", "--server", serverUrl, "--ca", testsupport::testPki().caFile});
    }
    std::optional<std::string> pref(const std::string& key) {
        const auto r = testsupport::runProcess(TAVO_EXE, {"prefs", "get", key, "--data-dir", data.string()});
        if (r.exitCode != 0 || !r.out.ends_with("\n")) return std::nullopt;
        return r.out.substr(0, r.out.size() - 1);
    }

    TempDir assets;
    TempDir root;
    TempDir dataParent;
    fs::path data = dataParent / "data";
    ServerLog serverLog;
    std::unique_ptr<ringroll::ConfigServer> server;
};

TEST_F(RefreshTest, AFirstRefreshStoresBothAndTheSameTextAgainChangesNothing) {
    configure("official", GB_REMOTE, AD_REMOTE);
    const std::string url = serve(testsupport::testPki().good);

    const ProcessResult first = refresh(url);

    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_FALSE(contains(first.out, "\nE ")) << first.out;
    EXPECT_TRUE(contains(first.out, "I TAVOMSG TAVOManager adver updateRemoteConfig " + url +
                                        "/appserver/index.php/GetGBConfig\n"))
        << first.out;
    EXPECT_TRUE(contains(first.out, "I TAVOMSG TAVOManager adver get remote config " + GB_REMOTE + "\n"));
    // The placements are rebuilt from the new text: its one network is initialised right after it.
    EXPECT_TRUE(
        contains(first.out, "I TAVOMSG AdvertManager get remote config " + AD_REMOTE +
                                "\nI TAVOMSG AdvertManager initVendor source Admob appId ca-app-pub-1"))
        << first.out;
    EXPECT_TRUE(contains(first.out, "\ntavo refresh: finished after ")) << first.out;
    EXPECT_EQ(first.err, "tavo refresh: game configuration (gbcfg): fetched and stored (" +
                             std::to_string(GB_REMOTE.size()) + " bytes)\n" +
                             "tavo refresh: ad configuration (adcfg): fetched and stored (" +
                             std::to_string(AD_REMOTE.size()) + " bytes)\n");
    EXPECT_EQ(pref("gbconfig"), GB_REMOTE);
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);
    const Lines requests = serverLog.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(contains(requests[0], "GetGBConfig package=\"com.quillet.ringroll\" channel=\"official\""))
        << requests[0];
    EXPECT_TRUE(contains(requests[1], "GetADConfig package=\"com.quillet.ringroll\" channel=\"official\""))
        << requests[1];

    // The next start begins from what was stored.
    const ProcessResult init = tavo({"init"});
    EXPECT_TRUE(contains(init.out, "I TAVOMSG TAVOManager adver read gbcfg " + GB_REMOTE + "\n")) << init.out;
    EXPECT_TRUE(contains(init.out, "I TAVOMSG AdvertManager Init config by " + AD_REMOTE + "\n")) << init.out;

    const ProcessResult second = refresh(url);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(contains(second.out, "I TAVOMSG TAVOManager adver get remote config same with local\n"));
    const std::string adPart = from(second.out, "I TAVOMSG AdvertManager updateRemoteConfig ");
    EXPECT_TRUE(contains(adPart, "I TAVOMSG AdvertManager get remote config same with local\n"))
        << second.out;
    EXPECT_FALSE(contains(adPart, "initVendor")) << adPart;  // nothing rebuilt
    EXPECT_EQ(second.err,
              "tavo refresh: game configuration (gbcfg): the same as stored\n"
              "tavo refresh: ad configuration (adcfg): the same as stored\n");
    EXPECT_FALSE(contains(second.out, "\nE ")) << second.out;
    EXPECT_EQ(pref("gbconfig"), GB_REMOTE);
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);
}

TEST_F(RefreshTest, AConfigurationOfAnotherChannelIsAppliedNowAndPassedOverAtTheNextStart) {
    const std::string huawei =
        R"({"appname":"Huawei","channel":"huawei","base_application_id":"com.quillet.ringroll"})";
    configure("official", huawei, "");
    configure("huawei", "", AD_REMOTE);
    const std::string url = serve(testsupport::testPki().good);

    const ProcessResult r = refresh(url);

    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "I TAVOMSG TAVOUtil getWebRequestParam did ")) << r.out;
    const Lines requests = serverLog.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(contains(requests[1], "GetADConfig package=\"com.quillet.ringroll\" channel=\"huawei\"") &&
                contains(requests[1], "status=200"))
        << requests[1];
    EXPECT_EQ(pref("gbconfig"), huawei);
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);

    const ProcessResult init = tavo({"init"});
    EXPECT_TRUE(contains(init.out,
                         "E TAVOMSG TAVOManager adver Init with diff channel local huawei assets official\n"))
        << init.out;
    EXPECT_TRUE(
        contains(init.out, "I TAVOMSG TAVOManager adver read gbcfg {\\x0a  \"appname\": \"Ring Roll\""))
        << init.out;
    EXPECT_EQ(pref("gbconfig"), huawei);  // passed over, not deleted
}

// Every way the refresh can fail: exit code 2, the error lines, a summary line per configuration on stderr,
// nothing stored; the ad refresh runs after every failure but an answer that is not a JSON object.
TEST_F(RefreshTest, EachFailureIsAnErrorLineAndNothingIsStored) {
    struct Expected {
        std::string linePrefix;  // a line that begins so
        std::string part;        // and holds this
    };
    struct Case {
        const char* name;
        std::function<std::string()> setUp;  // answers the server address
        std::vector<Expected> lines;
        bool adRuns;
    };
    const std::string gbError = "E TAVOMSG TAVOManager adver get remote config netRequest error ";
    const std::string adError = "E TAVOMSG AdvertManager get remote config netRequest error ";
    const std::string refused = "E TAVOMSG TAVOManager adver get remote config refused, not a JSON object: ";
    std::unique_ptr<testsupport::SilentServer> silent;
    std::unique_ptr<RawBodyServer> raw;
    const auto& pki = testsupport::testPki();

    const std::vector<Case> cases{
        {"404",
         [&] { return serve(pki.good); },
         {{gbError, "HTTP/1.1 404 Not Found"}, {adError, "HTTP/1.1 404 Not Found"}},
         true},
        {"500",
         [&] {
             configure("official", GB_REMOTE, AD_REMOTE);
             ringroll::ServeSettings s;
             s.maxFileBytes = 16;  // both files are larger: the server fails them
             return serve(pki.good, s);
         },
         {{gbError, "HTTP/1.1 500 Internal Server Error"}, {adError, "HTTP/1.1 500 Internal Server Error"}},
         true},
        {"connection refused",
         [&] { return "https://127.0.0.1:" + std::to_string(testsupport::closedPort()); },
         {{gbError, "Couldn't connect to server"}, {adError, "Couldn't connect to server"}},
         true},
        {"a body that is not JSON",
         [&] {
             raw = std::make_unique<RawBodyServer>("<html>maintenance</html>");
             return raw->url();
         },
         {{refused, ""}},
         false},
        {"a JSON array",
         [&] {
             raw = std::make_unique<RawBodyServer>("[1,2,3]");
             return raw->url();
         },
         {{refused, ""}},
         false},
        {"a server that accepts and never answers",
         [&] {
             settings(R"({"web_total_timeout_ms":400})");
             silent = std::make_unique<testsupport::SilentServer>();
             return "https://127.0.0.1:" + std::to_string(silent->port());
         },
         // curl names the phase it was in: "Connection timed out after ...", "SSL connection timeout".
         {{gbError, "time"}, {adError, "time"}},
         true},
        {"a body over the cap",
         [&] {
             settings(R"({"web_max_body_bytes":64})");
             configure("official", GB_REMOTE, AD_REMOTE);
             return serve(pki.good);
         },
         {{gbError, "response body over the limit of 64 bytes"},
          {adError, "response body over the limit of 64 bytes"}},
         true},
        {"a certificate for another host",
         [&] {
             configure("official", GB_REMOTE, AD_REMOTE);
             return serve(pki.wrongHost);
         },
         {{gbError, "no alternative certificate subject name matches target host name '127.0.0.1'"},
          {adError, "no alternative certificate subject name matches target host name '127.0.0.1'"}},
         true},
        {"an untrusted certificate",
         [&] {
             configure("official", GB_REMOTE, AD_REMOTE);
             return serve(pki.untrusted);
         },
         {{gbError, "SSL certificate problem: unable to get local issuer certificate"},
          {adError, "SSL certificate problem: unable to get local issuer certificate"}},
         true},
    };

    const fs::path shippedSettings = testsupport::sourceDir() / "assets" / "data" / "settings.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        silent.reset();
        raw.reset();
        serverLog.clear();
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        fs::remove_all(data);
        fs::copy_file(shippedSettings, assets / "data" / "settings.json",
                      fs::copy_options::overwrite_existing);
        const std::string url = c.setUp();

        const ProcessResult r = refresh(url);

        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(
            contains(r.err, std::string("tavo refresh: game configuration (gbcfg): ") +
                                (c.adRuns ? "not fetched: " : "refused by the SDK: not a JSON object")))
            << r.err;
        EXPECT_TRUE(contains(r.err, std::string("tavo refresh: ad configuration (adcfg): ") +
                                        (c.adRuns ? "not fetched: " : "not asked")))
            << r.err;
        for (const Expected& e : c.lines) {
            const std::string rest = from(r.out, e.linePrefix);
            const std::string line = rest.substr(0, rest.find('\n'));
            EXPECT_TRUE(!line.empty() && contains(line, e.part)) << e.linePrefix << "..." << e.part << "\n"
                                                                 << r.out;
        }
        EXPECT_EQ(contains(r.out, "I TAVOMSG AdvertManager updateRemoteConfig "), c.adRuns) << r.out;
        const std::string finished = from(r.out, "\ntavo refresh: finished after ");
        ASSERT_FALSE(finished.empty()) << r.out;
        // Frames went on while the requests waited: a silent server takes two timeouts' worth of them.
        if (silent) {
            EXPECT_GT(std::stoi(finished.substr(finished.find("after ") + 6)), 2) << finished;
        }
        EXPECT_EQ(pref("gbconfig"), std::nullopt);
        EXPECT_EQ(pref("adconfig"), std::nullopt);
        if (!c.adRuns) {
            for (const auto& request : serverLog.requests())
                EXPECT_FALSE(contains(request, "GetADConfig")) << request;
        }
    }
}

// One configuration fetched and the other not is a failure of the command, and the summary tells them apart;
// so is an ad configuration that the SDK does not take.
TEST_F(RefreshTest, EitherConfigurationNotFetchedIsExitTwo) {
    configure("official", GB_REMOTE, "");
    const std::string url = serve(testsupport::testPki().good);
    const ProcessResult r = refresh(url);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "tavo refresh: game configuration (gbcfg): fetched and stored (" +
                         std::to_string(GB_REMOTE.size()) + " bytes)\n" +
                         "tavo refresh: ad configuration (adcfg): not fetched: HTTP/1.1 404 Not Found\n");
    EXPECT_EQ(pref("gbconfig"), GB_REMOTE);

    // No "vendorList": the SDK refuses it (which the configuration server would never serve).
    const RawBodyServer hostile(GB_REMOTE, R"({"placeList": []})");
    const ProcessResult refused = refresh(hostile.url());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(contains(refused.err, "tavo refresh: game configuration (gbcfg): the same as stored\n"))
        << refused.err;
    EXPECT_TRUE(contains(refused.err,
                         "tavo refresh: ad configuration (adcfg): refused by the SDK: fetched but "
                         "not stored"))
        << refused.err;
    EXPECT_EQ(pref("adconfig"), std::nullopt);
}

// Another game's assets ask for that game's package, or --app-id's when its configuration names none.
TEST_F(RefreshTest, AnotherGamesPackageFromItsAssetsOrAppId) {
    const std::string other = "com.example.other";
    const std::string gb =
        R"({"appname":"Other","channel":"official","base_application_id":")" + other + "\"}";
    writeText(root / other / "official" / "gbcfg.json", gb);
    writeText(root / other / "official" / "adcfg.json", AD_REMOTE);
    const std::string url = serve(testsupport::testPki().good);

    // Its own packaged configuration names its package.
    writeText(assets / "data" / "gbcfg.json", gb);
    const ProcessResult own = refresh(url);
    EXPECT_EQ(own.exitCode, 0) << own.err << own.out;
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);
    Lines requests = serverLog.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(contains(requests[0], "GetGBConfig package=\"com.example.other\"")) << requests[0];

    // A configuration without "base_application_id": the package is the application id, --app-id.
    fs::remove_all(data);
    serverLog.clear();
    writeText(assets / "data" / "gbcfg.json", R"({"appname":"Other","channel":"official"})");
    const ProcessResult byId =
        tavo({"refresh", "--server", url, "--ca", testsupport::testPki().caFile, "--app-id", other});
    EXPECT_EQ(byId.exitCode, 0) << byId.err << byId.out;
    requests = serverLog.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(contains(requests[1], "GetADConfig package=\"com.example.other\"")) << requests[1];
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);

    // Where the configuration names another package than --app-id, stderr says which one is asked for.
    const ProcessResult mismatch = tavo(
        {"refresh", "--server", url, "--ca", testsupport::testPki().caFile, "--app-id", "com.example.x"});
    EXPECT_TRUE(contains(mismatch.err,
                         "tavo refresh: the game configuration's \"base_application_id\" is "
                         "\"com.example.other\": the SDK asks for that package, not for "
                         "\"com.example.x\"\n"))
        << mismatch.err;
    const ProcessResult bad = tavo({"refresh", "--server", url, "--app-id", "not an id"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "--app-id \"not an id\" is not an application id")) << bad.err;
}

TEST_F(RefreshTest, BadServerAddressesAreRefusedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--server", "http://127.0.0.1:8080"},
         "tavo refresh: --server http://127.0.0.1:8080 is plain http, which is not allowed (plain http needs "
         "--allow-http)\n"},
        {{"--server", "ftp://127.0.0.1"},
         "tavo refresh: --server ftp://127.0.0.1 is not an https address "
         "(plain http needs --allow-http)\n"},
        {{"--server", "https://user@127.0.0.1", "--allow-http"},
         "tavo refresh: --server https://user@127.0.0.1 holds a user name\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"refresh"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = tavo(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(contains(r.out, "TAVOManager init")) << r.out;
    }
}

TEST_F(RefreshTest, PlainHttpToALocalServerRunsWithAllowHttp) {
    configure("official", GB_REMOTE, AD_REMOTE);
    ringroll::ServeSettings s;
    s.root = root.path();
    server = std::make_unique<ringroll::ConfigServer>(s, serverLog.sink());
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;

    const ProcessResult r = tavo({"refresh", "--server", server->baseUrl() + "/", "--allow-http"});

    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "I TAVOMSG TAVOManager adver updateRemoteConfig " + server->baseUrl() +
                                    "/appserver/index.php/GetGBConfig\n"))
        << r.out;
    EXPECT_EQ(pref("gbconfig"), GB_REMOTE);
    EXPECT_EQ(pref("adconfig"), AD_REMOTE);
}

}  // namespace
