#pragma once
// Support for tests of the SDK's remote configuration refresh:
// - FakeWebClient: a WebClient that records every request and answers it at once from a script, by the
//   end of its URL ("GetGBConfig", "GetADConfig"); an unscripted URL fails as a transport error.
// - SilentServer: a socket on 127.0.0.1 that accepts connections (the kernel completes them) and never
//   answers, so a TLS handshake never ends.
// - RemoteFixture: the SDK fixture with scripted ad networks, the fake web client and a FrameRunner's
//   scheduler installed, and a trace of the writes of "gbconfig" and "adconfig" and of the native calls, each
//   with what could be seen at that moment, so that a test sees the order of apply, store and native call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/AdsFixture.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/platform/web/WebClient.h"

namespace testsupport {

struct WebAnswer {
    bool transportError = false;
    long status = 200;
    std::string body;
    std::string error;

    static WebAnswer ok(std::string body) { return {false, 200, std::move(body), ""}; }
    static WebAnswer http(long status, std::string statusLine, std::string body = "") {
        return {false, status, std::move(body), std::move(statusLine)};
    }
    static WebAnswer transport(std::string error) { return {true, 0, "", std::move(error)}; }
};

class FakeWebClient : public tavo::platform::WebClient {
  public:
    struct Sent {
        std::string method;
        std::string url;
        tavo::platform::WebForm form;
        bool operator==(const Sent&) const = default;
    };

    // Answers the requests whose URL ends with `urlEnd`; a later script for the same end replaces it.
    void script(std::string urlEnd, WebAnswer answer);

    tavo::platform::WebRequestHandle post(std::string url, const tavo::platform::WebForm& form) override;
    tavo::platform::WebRequestHandle get(std::string url) override;
    void step() override {}

    std::vector<Sent> sent;

  private:
    tavo::platform::WebRequestHandle answer(const std::string& url);
    std::vector<std::pair<std::string, WebAnswer>> m_scripts;
};

// A preference store that reports each string write before it is kept.
class WitnessPreferenceStore : public MemoryPreferenceStore {
  public:
    std::function<void(std::string_view key)> beforeSet;
    bool setString(std::string_view key, std::string_view value) override {
        if (beforeSet) beforeSet(key);
        return MemoryPreferenceStore::setString(key, value);
    }
};

// A native bridge that reports each call before it records it.
class WitnessBridge : public tavo::platform::NativeBridge {
  public:
    std::shared_ptr<tavo::platform::NativeClass> findClass(std::string_view fullName) override;
    std::function<void(std::string_view method)> beforeCall;
    std::vector<NativeCall> calls;
};

class RemoteFixture : public AdsFixture {
  protected:
    static constexpr const char* SERVER = "https://cfg.test";
    static constexpr const char* GB_URL = "https://cfg.test/appserver/index.php/GetGBConfig";
    static constexpr const char* AD_URL = "https://cfg.test/appserver/index.php/GetADConfig";

    // Packages a game configuration of channel "official", an ad configuration with the one placement
    // "levelend_it" and settings naming SERVER, and installs the fakes.
    RemoteFixture();
    ~RemoteFixture() override;

    // TAVOManager::init, then forgets what it logged, traced and called.
    void startSdk();
    // Runs the refresh from its start to its end (the fake answers at once; frames are stepped while the
    // sequence waits all the same). Answers whether it ended.
    bool runRefresh();

    // The lines of the refresh's tags ("TAVOManager adver", "AdvertManager", "TAVOUtil") without "TAVOMSG ".
    std::vector<std::string> refreshLines() const;
    // Every error line without "TAVOMSG ".
    std::vector<std::string> refreshErrors() const;
    std::vector<std::string> nativeMethods() const;

    FakeWebClient web;
    WitnessPreferenceStore store;  // installed instead of the SDK fixture's `prefs`
    WitnessBridge native;          // installed instead of the SDK fixture's `bridge`
    tavo::platform::FrameRunner frames;
    // "store gbconfig (appname <appname now>)", "store adconfig (<placement names now, live map>)",
    // "native setGBConfig (gbconfig stored: yes|no)".
    std::vector<std::string> trace;
};

class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// The live placement names of the ad manager, in order, joined by ",".
std::string livePlacements();

}  // namespace testsupport
