#pragma once
// The SDK's static utilities: the one log function, preference store wrappers with fixed defaults, the
// application run counter, readers of packaged files and built-in text resources, and the device id.
// Static members only; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <span>
#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/FrameSequence.h"

#include "tavo/platform/engine/TextLabel.h"
#include "tavo/platform/web/WebClient.h"

#pragma GCC visibility push(default)

namespace tavo {

using tavo::platform::OptString;
using LogText = std::optional<std::string_view>;

// Text widgets and the ids of the texts they show, in the order they are filled.
using StringList = std::vector<std::pair<tavo::platform::TextLabel*, std::string>>;

class TAVOUtil {
  public:
    TAVOUtil() = delete;

    static constexpr const char* TAG = "TAVOUtil";
    static constexpr int LOG_TYPE_DEBUG = 1;
    static constexpr int LOG_TYPE_WARNING = 2;
    static constexpr int LOG_TYPE_ERROR = 3;
    static constexpr int LOG_TYPE_INFO = 5;
    static constexpr const char* PREFERENCE_TAG_ADCONFIG = "adconfig";
    static constexpr const char* PREFERENCE_TAG_GBCONFIG = "gbconfig";
    static constexpr const char* PREFERENCE_TAG_LASTSHOWINDEX = "last_show_index_";
    static constexpr const char* PREFERENCE_TAG_APPRUNCOUNT = "appruncount";

    // Writes "TAVOMSG " + tag + " " + msg; type 3 at error severity, 2 at warning, anything else plain.
    // A null tag or message adds nothing (the blank between them is always written). Nothing is filtered.
    static void TAVOLog(int type, LogText tag, LogText msg);
    // The same line with the message given in pieces (each convertible to std::string_view), written
    // without joining them first: the hot paths that log on every question use it.
    // The pieces of one whole line, at the severity of `type`.
    static void writeParts(int type, std::span<const std::string_view> parts);
    template <class... Msg>
    static void TAVOLogParts(int type, std::string_view tag, const Msg&... msg) {
        const std::string_view parts[] = {"TAVOMSG ", tag, " ", std::string_view(msg)...};
        writeParts(type, parts);
    }

    static bool isNullorEmptyString(const OptString& s) { return !s || s->empty(); }
    static bool isNullorEmptyString(std::string_view s) { return s.empty(); }

    // Absent string keys read as null, absent integer keys as -1.
    static OptString getPreferenceString(std::string_view tag);
    // The setters and delPreference write an error line when the change did not reach the store's file.
    static void setPreferenceString(std::string_view tag, std::string_view value);
    static int32_t getPreferenceInt(std::string_view tag);
    static void setPreferenceInt(std::string_view tag, int32_t value);
    static void delPreference(std::string_view tag);

    // The AppRunCount property: application starts so far, never negative (absent or negative reads 0).
    static int32_t AppRunCount();
    static void AppRunCount(int32_t value);
    // Start-up's step "add 1 to AppRunCount" as one step on the stored value (read it, add 1, write it
    // back), so two processes starting at once both count. Answers the new count.
    static int32_t addAppRun();

    // The text of a file in the packaged data directory; null when it cannot be read. Blocks until read.
    static OptString getStringFromStreamingAssets(std::string_view filename);
    // The text of a built-in resource by path without extension; null, with an error line, when the
    // resource is missing or empty.
    static OptString getStringFromAssets(std::string_view filename);

    static std::string DeviceID();

    // Sets each widget's text to the localized text of its id, in list order. A null list does nothing.
    static void setString(const StringList* stringList);

    // ---- Configuration server and downloads ---------------------------------------------------------------

    // The form of both configuration requests, in this order: "did" (the device id), "package_name" (the
    // game configuration's "base_application_id" when it is not null, an empty one included, else the
    // application's own id), "channel" (`channel`; null is sent as "") and "os" ("Android"). Logs it.
    static tavo::platform::WebForm getWebRequestParam(const OptString& channel);

    // Downloads `url` (a GET) into the file `filename`, replacing its whole content; the folder is not
    // created. The file is written whole or not at all: the bytes go to a temporary file beside it, which is
    // renamed over it, so a failed request or a failed write leaves the old content as it was (a failed
    // write logs its reason at error level). The body is capped by the web client's settings.
    static tavo::platform::FrameSequence netRequest(std::string url, std::string filename);

    // The installed web client's POST or GET; without a web client installed, a request that has already
    // failed as a transport error with the error text "no web client installed".
    static tavo::platform::WebRequestHandle webPost(std::string url, const tavo::platform::WebForm& form);
    static tavo::platform::WebRequestHandle webGet(std::string url);
};

}  // namespace tavo

#pragma GCC visibility pop
