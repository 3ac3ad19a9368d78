#include "web/PageOptions.h"

#include <charconv>
#include <cmath>

#include "tavo/platform/Text.h"

namespace ringroll::web {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<double> readDouble(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> readCount(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<bool> readFlag(const std::string& text) {
    if (text == "1" || text == "true" || text == "yes" || text.empty()) return true;
    if (text == "0" || text == "false" || text == "no") return false;
    return std::nullopt;
}

std::optional<tavo::platform::SystemLanguage> readLanguage(std::string_view tag) {
    if (tag == "zh" || tag.starts_with("zh-") || tag.starts_with("zh_"))
        return tavo::platform::SystemLanguage::Chinese;
    if (tag == "en" || tag.starts_with("en-") || tag.starts_with("en_"))
        return tavo::platform::SystemLanguage::English;
    return std::nullopt;
}

}  // namespace

PageOptions parsePageOptions(std::string_view query, std::string_view browserLanguage) {
    PageOptions o;
    o.language = readLanguage(browserLanguage).value_or(tavo::platform::SystemLanguage::English);
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (field.empty()) continue;
        const std::size_t eq = field.find('=');
        const std::string key = decode(field.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : decode(field.substr(eq + 1));
        const auto bad = [&](const char* rule) {
            o.warnings.push_back("page: ?" + tavo::platform::text::escapeControls(key) + "=" +
                                 tavo::platform::text::escapeControls(value) + " passed over (" + rule + ")");
        };
        if (key == "autoplay") {
            if (const auto v = readFlag(value))
                o.autoplay = *v;
            else
                bad("1 or 0");
        } else if (key == "fixed-dt") {
            const auto v = readDouble(value);
            if (v && *v >= kMinFixedDt && *v <= kMaxFixedDt)
                o.fixedDt = *v;
            else
                bad("seconds from 0.000001 to 1");
        } else if (key == "frames") {
            if (const auto v = readCount(value))
                o.frames = *v;
            else
                bad("a whole number of frames");
        } else if (key == "ad-fill") {
            const auto v = readDouble(value);
            if (v && *v >= 0 && *v <= 1)
                o.adFill = *v;
            else
                bad("a rate from 0 to 1");
        } else if (key == "lang") {
            if (value == "en" || value == "zh")
                o.language = *readLanguage(value);
            else
                bad("en or zh");
        } else {
            o.warnings.push_back("page: unknown option ?" + tavo::platform::text::escapeControls(key) +
                                 " passed over");
        }
    }
    return o;
}

}  // namespace ringroll::web
