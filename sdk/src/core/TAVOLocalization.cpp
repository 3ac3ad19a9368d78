#include "tavo/TAVOLocalization.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavo/TAVOUtil.h"
#include "tavo/platform/Services.h"

namespace tavo {

namespace {

using Row = std::vector<std::string>;  // the id, then the text of each language
using StringData = std::unordered_map<std::string, Row>;

}  // namespace

struct TAVOLocalization::State {
    std::optional<StringData> m_stringData;  // the tables, read on first use
    int m_currentLanguageIndex = STRING_DEFAULT;
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
TAVOLocalization::State& TAVOLocalization::s_state = *new TAVOLocalization::State();

void TAVOLocalization::resetState() {
    s_state = State{};
}

namespace {

// Byte length of a white-space character at the start of `s`, or 0.
std::size_t leadingSpace(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (s.size() >= 3) {
        const unsigned c1 = b(1), c2 = b(2);
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
        // The third byte must continue the sequence: a truncated one is not white space, and must not take
        // the character after it along.
        if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;                                         // U+2000-200A, 2028, 2029, 202F
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Byte length of a white-space character at the end of `s`, or 0.
std::size_t trailingSpace(std::string_view s) {
    for (std::size_t len : {1u, 2u, 3u}) {
        if (s.size() < len) break;
        if (leadingSpace(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

std::string_view stripLine(std::string_view line) {
    const auto strip = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    while (!line.empty() && strip(line.front())) line.remove_prefix(1);
    while (!line.empty() && strip(line.back())) line.remove_suffix(1);
    return line;
}

std::string convertLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Adds the rows of one table file ("id|English|Chinese" lines, "#" comments) to `into`.
void parseStringData(StringData& into, const std::optional<std::string>& stringRes) {
    if (TAVOUtil::isNullorEmptyString(stringRes)) return;
    std::string_view rest(*stringRes);
    while (true) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = stripLine(rest.substr(0, lf));
        if (!line.empty() && line.front() != '#') {
            Row row;
            std::size_t start = 0;
            while (true) {
                const std::size_t bar = line.find('|', start);
                row.emplace_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
                if (bar == std::string_view::npos) break;
                start = bar + 1;
            }
            std::string key(TAVOLocalization::trimWhiteSpace(row.front()));
            into[std::move(key)] = std::move(row);
        }
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
}

// The English text of a row, or the id when it has none.
std::string getDefault(std::string_view id, const Row& itemList) {
    if (itemList.size() < 2) return std::string(id);
    const std::string_view english = TAVOLocalization::trimWhiteSpace(itemList[1]);
    return english.empty() ? std::string(id) : std::string(english);
}

}  // namespace

std::string_view TAVOLocalization::trimWhiteSpace(std::string_view s) {
    while (std::size_t n = leadingSpace(s)) s.remove_prefix(n);
    while (std::size_t n = trailingSpace(s)) s.remove_suffix(n);
    return s;
}

void TAVOLocalization::init() {
    s_state.m_stringData.emplace();
    parseStringData(*s_state.m_stringData, TAVOUtil::getStringFromAssets("localizations/tavostring"));
    parseStringData(*s_state.m_stringData, TAVOUtil::getStringFromAssets("localizations/string"));
    s_state.m_currentLanguageIndex = tavo::platform::isChinese(tavo::platform::device().systemLanguage())
                                         ? STRING_CHINESE
                                         : STRING_ENGLISH;
}

std::string TAVOLocalization::getString(std::string_view id) {
    if (!s_state.m_stringData) init();
    if (!s_state.m_stringData) {
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAG, "init fail.");
        return std::string(id);
    }
    const auto it = s_state.m_stringData->find(std::string(id));
    if (it == s_state.m_stringData->end()) {
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAG, "can not find this id " + std::string(id));
        return std::string(id);
    }
    const Row& row = it->second;
    const auto index = static_cast<std::size_t>(s_state.m_currentLanguageIndex);
    if (index < row.size()) {
        std::string text = convertLineBreaks(trimWhiteSpace(row[index]));
        if (!text.empty()) return text;
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG, "this language is empty " + std::string(id));
    } else {
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG, "can not find this language " + std::string(id));
    }
    return getDefault(id, row);
}

int TAVOLocalization::CurrentLanguage() {
    if (!s_state.m_stringData) init();
    if (!s_state.m_stringData) {
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAG, "init fail.");
        return STRING_ENGLISH;
    }
    return s_state.m_currentLanguageIndex;
}

}  // namespace tavo
