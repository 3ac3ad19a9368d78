#include "tavo/TAVOSettings.h"

#include <cctype>
#include <utility>

#include "tavo/TAVOUtil.h"
#include "tavo/platform/Device.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/json/Json.h"

namespace tavo {

struct TAVOSettings::State {
    std::optional<Values> m_current;  // read on first use, or given to `set`
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
TAVOSettings::State& TAVOSettings::s_state = *new TAVOSettings::State();

void TAVOSettings::resetState() {
    s_state = State{};
}

namespace {

using tavo::platform::JsonObject;

void warning(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_WARNING, TAVOSettings::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOSettings::TAG, msg);
}

// "settings.json "web_total_timeout_ms" is not an integer from 1 to 600000: "abc", using 30000"
void passOver(const char* key, const std::string& rule, const JsonObject& value, const std::string& kept) {
    error(std::string(TAVOSettings::FILE_NAME) + " \"" + key + "\" " + rule + ": " + value.dump() +
          ", using " + kept);
}

bool hasBlankOrControl(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// A string value by `check` (answers the reason it fails, or empty); absent keeps `into`.
template <typename Check>
void takeString(const JsonObject& root, const char* key, std::string& into, Check check) {
    const JsonObject value = root.get(key);
    if (value.isNull()) return;
    if (!value.isString()) {
        passOver(key, "is not a string", value, "\"" + into + "\"");
        return;
    }
    const std::string text = *value.asString();
    const std::string why = check(text);
    if (!why.empty()) {
        passOver(key, why, value, "\"" + into + "\"");
        return;
    }
    into = text;
}

// An integer from 1 to `max`; absent keeps `into`.
template <typename T>
void takeInt(const JsonObject& root, const char* key, T& into, long long max) {
    const JsonObject value = root.get(key);
    if (value.isNull()) return;
    const auto number = value.isNumber() ? value.asInt() : std::nullopt;
    if (!number || *number < 1 || *number > max) {
        passOver(key, "is not an integer from 1 to " + std::to_string(max), value, std::to_string(into));
        return;
    }
    into = static_cast<T>(*number);
}

void takeBool(const JsonObject& root, const char* key, bool& into) {
    const JsonObject value = root.get(key);
    if (value.isNull()) return;
    if (const auto b = value.asBool()) {
        into = *b;
        return;
    }
    passOver(key, "is not a boolean", value, into ? "true" : "false");
}

std::string anyText(const std::string&) {
    return {};
}

std::string mailAddress(const std::string& text) {
    const auto at = text.find('@');
    if (text.empty() || hasBlankOrControl(text) || at == 0 || at == std::string::npos ||
        at + 1 == text.size() || text.find('@', at + 1) != std::string::npos)
        return "is not a mail address";
    return {};
}

std::string openableLink(const std::string& text) {
    if (hasBlankOrControl(text) || !tavo::platform::isAllowedLink(text))
        return "is not an https, http, mailto or market link";
    return {};
}

}  // namespace

std::optional<std::string> TAVOSettings::checkServerAddress(std::string_view address, bool allowHttp,
                                                            std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const auto sep = address.find("://");
    if (sep == std::string_view::npos) return refuse("is not an https address");
    std::string scheme(address.substr(0, sep));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http") {
        if (!allowHttp) return refuse("is plain http, which is not allowed");
    } else if (scheme != "https") {
        return refuse("is not an https address");
    }
    const std::string_view rest = address.substr(sep + 3);
    if (hasBlankOrControl(rest)) return refuse("holds blanks or control characters");
    if (rest.find_first_of("?#") != std::string_view::npos) return refuse("holds a query or fragment");

    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (authority.empty()) return refuse("has no host");
    if (authority.find('@') != std::string_view::npos) return refuse("holds a user name");
    for (unsigned char c : authority)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return refuse("has a host that is not a name or an address");
    // A port: the digits after the last ':' that is not inside an IPv6 literal's brackets.
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    std::string_view host = authority;
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        const std::string_view port = authority.substr(colon + 1);
        host = authority.substr(0, colon);
        if (port.empty() || port.size() > 5) return refuse("has a port that is not a number from 1 to 65535");
        long value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return refuse("has a port that is not a number from 1 to 65535");
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return refuse("has a port that is not a number from 1 to 65535");
    }
    if (host.empty() || host == "[]") return refuse("has no host");

    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return scheme + "://" + std::string(authority) + std::string(path);
}

TAVOSettings::Values TAVOSettings::parse(const tavo::platform::OptString& text) {
    Values values;
    if (!text) {
        warning(std::string(FILE_NAME) + " could not be read, using the defaults");
        return values;
    }
    std::string why;
    const auto parsed = tavo::platform::parseJsonObject(*text, &why);
    if (!parsed) {
        error(std::string(FILE_NAME) + " is not a JSON object (" + why + "), using the defaults");
        return values;
    }
    const JsonObject& root = *parsed;

    // Plain http first: it decides whether an "http://" server address may stand.
    takeBool(root, KEY_WEB_ALLOW_HTTP, values.web.allowHttp);
    const bool allowHttp = values.web.allowHttp;
    if (const JsonObject server = root.get(KEY_CONFIG_SERVER); !server.isNull()) {
        std::string why = "is not a string";
        const std::optional<std::string> normalised =
            server.isString() ? checkServerAddress(*server.asString(), allowHttp, &why) : std::nullopt;
        if (normalised)
            values.configServer = *normalised;
        else
            passOver(KEY_CONFIG_SERVER, why, server, "\"" + values.configServer + "\"");
    }
    takeString(root, KEY_FEEDBACK_ADDRESS, values.feedbackAddress, mailAddress);
    takeString(root, KEY_PRIVACY_LINK, values.privacyLink, openableLink);
    takeString(root, KEY_SHARE_SUBJECT, values.shareSubject, anyText);
    takeString(root, KEY_SHARE_BODY, values.shareBody, anyText);
    takeString(root, KEY_WEB_CA_BUNDLE, values.web.caBundle, anyText);

    long long connect = values.web.connectTimeout.count();
    takeInt(root, KEY_WEB_CONNECT_TIMEOUT_MS, connect, MAX_TIMEOUT_MS);
    values.web.connectTimeout = std::chrono::milliseconds(connect);
    long long total = values.web.totalTimeout.count();
    takeInt(root, KEY_WEB_TOTAL_TIMEOUT_MS, total, MAX_TIMEOUT_MS);
    values.web.totalTimeout = std::chrono::milliseconds(total);
    takeInt(root, KEY_WEB_MAX_BODY_BYTES, values.web.maxBodyBytes, MAX_BODY_BYTES);

    takeBool(root, KEY_REFRESH_AFTER_INIT, values.refreshAfterInit);
    // The collector follows the configuration server's rule; "" (the default) is off.
    if (const JsonObject collector = root.get(KEY_COLLECTOR_URL); !collector.isNull()) {
        std::string why = "is not a string";
        std::optional<std::string> normalised;
        if (collector.isString() && collector.asString()->empty())
            normalised = std::string();
        else if (collector.isString())
            normalised = checkServerAddress(*collector.asString(), allowHttp, &why);
        if (normalised)
            values.collectorUrl = *normalised;
        else
            passOver(KEY_COLLECTOR_URL, why, collector, "\"\" (off)");
    }
    return values;
}

TAVOSettings::Values TAVOSettings::load() {
    Values values = parse(TAVOUtil::getStringFromStreamingAssets(FILE_NAME));
    std::string& ca = values.web.caBundle;
    if (!ca.empty() && ca.front() != '/') ca = tavo::platform::files().packagedDataPath() + "/" + ca;
    return values;
}

const TAVOSettings::Values& TAVOSettings::current() {
    if (!s_state.m_current) s_state.m_current = load();
    return *s_state.m_current;
}

void TAVOSettings::set(Values values) {
    s_state.m_current = std::move(values);
}

}  // namespace tavo
