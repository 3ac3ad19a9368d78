#include "tavo/platform/Device.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tavo::platform {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

bool isChinese(SystemLanguage language) {
    return language == SystemLanguage::Chinese || language == SystemLanguage::ChineseSimplified ||
           language == SystemLanguage::ChineseTraditional;
}

SystemLanguage languageFromLocale(std::string_view locale) {
    std::string l = lower(locale.substr(0, locale.find_first_of(".@")));
    if (l.empty() || l == "c" || l == "posix") return SystemLanguage::Unknown;
    std::replace(l.begin(), l.end(), '-', '_');
    const std::string lang = l.substr(0, l.find('_'));
    if (lang == "zh") {
        for (const char* t : {"_tw", "_hk", "_mo", "_hant"})
            if (l.find(t) != std::string::npos) return SystemLanguage::ChineseTraditional;
        for (const char* s : {"_cn", "_sg", "_hans"})
            if (l.find(s) != std::string::npos) return SystemLanguage::ChineseSimplified;
        return SystemLanguage::Chinese;
    }
    if (lang == "en") return SystemLanguage::English;
    return SystemLanguage::Other;
}

bool isAllowedLink(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return false;
    const std::string l = lower(url.substr(0, 8));
    for (const char* scheme : {"https:", "http:", "mailto:", "market:"})
        if (l.rfind(scheme, 0) == 0) return true;
    return false;
}

}  // namespace tavo::platform
