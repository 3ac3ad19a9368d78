#include "tavo/platform/Text.h"

namespace tavo::platform::text {
namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendHexByte(std::string& out, unsigned char byte, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
}

void appendPercentEncoded(std::string& out, std::string_view text, std::string_view keep) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) || (c != 0 && keep.find(ch) != std::string_view::npos)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            appendHexByte(out, c, true);
        }
    }
}

std::string percentEncoded(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    appendPercentEncoded(out, text, keep);
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// The C0 controls and DEL: the bytes a terminal acts on rather than shows.
bool isControl(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string indexStep(std::size_t index) {
    // Appended piece by piece: g++ 12 warns of an overlap (-Wrestrict) in "[" + std::string at -O2.
    std::string out = "[";
    out += std::to_string(index);
    out += ']';
    return out;
}

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        if (isControl(ch)) {
            out += "\\x";
            appendHexByte(out, static_cast<unsigned char>(ch));
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

void appendJsonQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            out += "\\u00";
            appendHexByte(out, c);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

std::string jsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendJsonQuoted(out, text);
    return out;
}

std::string escapeForListing(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedForListing(out, text);
    return out;
}

void appendEscapedForListing(std::string& out, std::string_view text) {
    if (text.empty()) return;
    const auto needsEscape = [](char ch) { return isControl(ch) || ch == '\\'; };
    const char* const end = text.data() + text.size();
    const char* run = text.data();
    for (const char* at = run; at != end; ++at) {
        if (!needsEscape(*at)) continue;
        out.append(run, static_cast<size_t>(at - run));
        run = at + 1;
        switch (*at) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += "\\x";
                appendHexByte(out, static_cast<unsigned char>(*at));
        }
    }
    out.append(run, static_cast<size_t>(end - run));
}

}  // namespace tavo::platform::text
