#include "support/RemoteFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal/SdkStateReset.h"
#include "support/MediationConfig.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/Services.h"

namespace testsupport {

// ---- FakeWebClient ----------------------------------------------------------------------------------------

void FakeWebClient::script(std::string urlEnd, WebAnswer answer) {
    for (auto& [end, scripted] : m_scripts)
        if (end == urlEnd) {
            scripted = std::move(answer);
            return;
        }
    m_scripts.emplace_back(std::move(urlEnd), std::move(answer));
}

tavo::platform::WebRequestHandle FakeWebClient::post(std::string url, const tavo::platform::WebForm& form) {
    sent.push_back({"POST", url, form});
    return answer(url);
}

tavo::platform::WebRequestHandle FakeWebClient::get(std::string url) {
    sent.push_back({"GET", url, {}});
    return answer(url);
}

tavo::platform::WebRequestHandle FakeWebClient::answer(const std::string& url) {
    for (const auto& [end, a] : m_scripts)
        if (url.ends_with(end))
            return tavo::platform::WebRequest::finished(url, a.transportError, a.status, a.body, a.error);
    return tavo::platform::WebRequest::finished(url, true, 0, "", "no answer scripted for " + url);
}

// ---- WitnessBridge ----------------------------------------------------------------------------------------

namespace {

class WitnessClass : public tavo::platform::NativeClass {
  public:
    WitnessClass(std::string name, WitnessBridge& bridge) : m_name(std::move(name)), m_bridge(bridge) {}
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view method, const tavo::platform::NativeArgs& args) override {
        if (m_bridge.beforeCall) m_bridge.beforeCall(method);
        m_bridge.calls.push_back({m_name, std::string(method), args});
    }

  private:
    std::string m_name;
    WitnessBridge& m_bridge;
};

}  // namespace

std::shared_ptr<tavo::platform::NativeClass> WitnessBridge::findClass(std::string_view fullName) {
    return std::make_shared<WitnessClass>(std::string(fullName), *this);
}

// ---- SilentServer -----------------------------------------------------------------------------------------

SilentServer::SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_fd, 16);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() {
    ::close(m_fd);
}

// ---- RemoteFixture ----------------------------------------------------------------------------------------

std::string livePlacements() {
    tavo::AdvertManager* manager = tavo::AdvertManager::Instance();
    std::string names;
    if (manager == nullptr) return names;
    for (const auto& p : manager->placementList().inOrder())
        names += (names.empty() ? "" : ",") + p->Position();
    return names;
}

RemoteFixture::RemoteFixture() {
    writePackaged("gbcfg.json",
                  R"({"appname":"Ring","channel":"official","base_application_id":"com.quillet.ringroll"})");
    writePackaged("adcfg.json",
                  adConfig({placeEntry("levelend_it", "Interstitial", {adEntry("Admob", "ca-1")})}));
    writePackaged("settings.json", std::string(R"({"config_server":")") + SERVER + R"("})");

    store.beforeSet = [this](std::string_view key) {
        if (key == "gbconfig")
            trace.push_back("store gbconfig (appname " + tavo::TAVOManager::appname().value_or("null") + ")");
        else if (key == "adconfig")
            trace.push_back("store adconfig (" + livePlacements() + ")");
    };
    native.beforeCall = [this](std::string_view method) {
        if (method == "reportEvent") return;
        trace.push_back("native " + std::string(method) + " (gbconfig stored: " +
                        (store.getString("gbconfig", std::nullopt) ? "yes" : "no") + ")");
    };

    tavo::platform::Services s = tavo::platform::services();
    s.prefs = &store;
    s.bridge = &native;
    s.web = &web;
    s.scheduler = &frames.scheduler();
    tavo::platform::install(s);
}

RemoteFixture::~RemoteFixture() {
    // The manager's controllers hold network objects, and the services point into this fixture.
    tavo::SdkStateReset::resetAll();
    tavo::platform::Services s = tavo::platform::services();
    s.prefs = &prefs;
    s.bridge = &bridge;
    s.web = nullptr;
    s.scheduler = nullptr;
    tavo::platform::install(s);
}

bool RemoteFixture::runRefresh() {
    const tavo::platform::SequenceId id = frames.scheduler().start(tavo::TAVOManager::updateRemoteConfig());
    return frames.runUntil([&] { return !frames.scheduler().running(id); }, 1.0 / 60.0, 100);
}

void RemoteFixture::startSdk() {
    tavo::TAVOManager::init();
    log.clear();
    trace.clear();
    native.calls.clear();
}

std::vector<std::string> RemoteFixture::refreshLines() const {
    std::vector<std::string> out;
    for (const auto& line : log.texts()) {
        std::string_view text = line;
        if (!text.starts_with("TAVOMSG ")) continue;
        text.remove_prefix(8);
        if (text.starts_with("TAVOManager adver ") || text.starts_with("AdvertManager ") ||
            text.starts_with("TAVOUtil "))
            out.emplace_back(text);
    }
    return out;
}

std::vector<std::string> RemoteFixture::refreshErrors() const {
    std::vector<std::string> out;
    for (const auto& line : log.errors())
        if (line.starts_with("TAVOMSG ")) out.push_back(line.substr(8));
    return out;
}

std::vector<std::string> RemoteFixture::nativeMethods() const {
    std::vector<std::string> out;
    for (const auto& c : native.calls)
        if (c.method != "reportEvent") out.push_back(c.method);
    return out;
}

}  // namespace testsupport
