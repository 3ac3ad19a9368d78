#pragma once
// The SDK's settings: a packaged JSON file, data/settings.json beside gbcfg.json, read through
// TAVOUtil::getStringFromStreamingAssets. The file is shared with the game, which keeps keys of its own in
// it ("share_link", "more_url", "rate_url"); keys not listed here are left to their readers.
//
//   key                       kind     default                            meaning
//   "config_server"           string   "https://config.quillet.example"   base address of the configuration
//                                                                         server (see below)
//   "feedback_address"        string   "feedback@quillet.example"         address of the feedback mail
//   "privacy_link"            string   "https://quillet.example/privacy"  privacy policy link of the about
//                                                                         panel
//   "share_subject"           string   ""                                 subject of the share texts
//   "share_body"              string   ""                                 body of the share texts
//   "web_connect_timeout_ms"  integer  10000 (1 to 600000)                connect timeout of web requests
//   "web_total_timeout_ms"    integer  30000 (1 to 600000)                whole-request timeout
//   "web_max_body_bytes"      integer  1048576 (1 to 4194304)             largest answer accepted
//   "web_allow_http"          boolean  false                              plain http allowed (a local test
//                                                                         server); never for a release
//   "web_ca_bundle"           string   "" (the system's store)            PEM file of the CAs to trust
//                                                                         instead of the system's (a test
//                                                                         server); a relative path is taken
//                                                                         from the packaged data folder
//   "refresh_after_init"      boolean  false                              the game starts the remote
//                                                                         configuration refresh after init
//
//   "collector_url"           string     "" (off)                             base address of the event
//                                                                             collector: the native
//                                                                             component delivers events to
//                                                                             <it>/collect (EventDelivery.h)
//                                                                             under the same rule as
//                                                                             "config_server"
//
// The default addresses lie under the reserved ".example" domain on purpose: until the packaged file names
// the maker's real server, a refresh fails at name resolution and sends the device id nowhere.
//
// "config_server" is "https://" (or "http://" only with "web_allow_http" true), a host, an optional port and
// an optional path prefix; no user name, query or fragment, no blanks or control characters. A trailing "/"
// is dropped, so that the request paths ("/appserver/index.php/...") can be appended as they are. An
// integer is a JSON integer (a quoted number is refused); the share texts and "web_ca_bundle" may be any
// string ("" for the CA bundle: the system's store); "feedback_address" must hold one "@" with text on both
// sides and no blanks; "privacy_link" must be a link the device opens (https, http, mailto or market).
//
// A key whose value is JSON null counts as absent. A value that does not meet its rule is passed over with
// an error line (tag "TAVOSettings") that names the key, the value and the default kept. A missing file
// gives every default with a warning line; a text that is not a JSON object gives every default with an
// error line. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "tavo/platform/OptString.h"
#include "tavo/platform/web/WebClient.h"

#pragma GCC visibility push(default)

namespace tavo {

class TAVOSettings {
  public:
    TAVOSettings() = delete;

    static constexpr const char* TAG = "TAVOSettings";
    static constexpr const char* FILE_NAME = "settings.json";

    static constexpr const char* KEY_CONFIG_SERVER = "config_server";
    static constexpr const char* KEY_FEEDBACK_ADDRESS = "feedback_address";
    static constexpr const char* KEY_PRIVACY_LINK = "privacy_link";
    static constexpr const char* KEY_SHARE_SUBJECT = "share_subject";
    static constexpr const char* KEY_SHARE_BODY = "share_body";
    static constexpr const char* KEY_WEB_CONNECT_TIMEOUT_MS = "web_connect_timeout_ms";
    static constexpr const char* KEY_WEB_TOTAL_TIMEOUT_MS = "web_total_timeout_ms";
    static constexpr const char* KEY_WEB_MAX_BODY_BYTES = "web_max_body_bytes";
    static constexpr const char* KEY_WEB_ALLOW_HTTP = "web_allow_http";
    static constexpr const char* KEY_WEB_CA_BUNDLE = "web_ca_bundle";
    static constexpr const char* KEY_REFRESH_AFTER_INIT = "refresh_after_init";
    static constexpr const char* KEY_COLLECTOR_URL = "collector_url";

    static constexpr const char* DEFAULT_CONFIG_SERVER = "https://config.quillet.example";
    static constexpr const char* DEFAULT_FEEDBACK_ADDRESS = "feedback@quillet.example";
    static constexpr const char* DEFAULT_PRIVACY_LINK = "https://quillet.example/privacy";
    // A game names its own share texts in its settings file; the SDK has none of any game.
    static constexpr const char* DEFAULT_SHARE_SUBJECT = "";
    static constexpr const char* DEFAULT_SHARE_BODY = "";
    static constexpr long long MAX_TIMEOUT_MS = 600'000;
    // The JSON reader's own limit: a larger answer could not be read as a configuration anyway.
    static constexpr long long MAX_BODY_BYTES = 4 * 1024 * 1024;

    struct Values {
        std::string configServer = DEFAULT_CONFIG_SERVER;  // normalised: no trailing "/"
        std::string feedbackAddress = DEFAULT_FEEDBACK_ADDRESS;
        std::string privacyLink = DEFAULT_PRIVACY_LINK;
        std::string shareSubject = DEFAULT_SHARE_SUBJECT;
        std::string shareBody = DEFAULT_SHARE_BODY;
        tavo::platform::WebSettings web;  // the WebClient's defaults, plain http off
        bool refreshAfterInit = false;
        std::string collectorUrl;  // normalised: no trailing "/"; empty: events are not delivered
    };

    // The settings of this process: read from the packaged file on first use, or those given to `set`.
    static const Values& current();
    // Replaces the settings of this process (a tool that takes some of them from its command line).
    static void set(Values values);
    // Reads and checks the packaged file now, logging what it passes over; does not touch `current`.
    static Values load();
    // Checks one settings text (null: the file is missing). A relative "web_ca_bundle" is left as written.
    static Values parse(const tavo::platform::OptString& text);

    // Checks a configuration server address by the rule above: the normalised address, or nothing with
    // `why` set.
    static std::optional<std::string> checkServerAddress(std::string_view address, bool allowHttp,
                                                         std::string* why);

  private:
    friend struct SdkStateReset;
    // The class's process-wide state, defined with the sources. Never destroyed; `resetState` puts it back
    // to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();
};

}  // namespace tavo

#pragma GCC visibility pop
