#include "DashboardEndpoint.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <utility>

#include "DashboardPage.h"

namespace ringroll::dashboard {
namespace {

constexpr const char* PAGE_HEADERS =
    "\r\nCache-Control: no-store"
    "\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"
    "\r\nX-Content-Type-Options: nosniff"
    "\r\nReferrer-Policy: no-referrer";
constexpr const char* REFUSAL_HEADERS =
    "\r\nWWW-Authenticate: Bearer realm=\"dashboard\""
    "\r\nCache-Control: no-store";

std::array<unsigned char, 32> sha256(std::string_view text) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, text.data(), text.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, digest.data(), &length) == 1 && length == digest.size();
    EVP_MD_CTX_free(ctx);
    if (!ok) digest.fill(0);
    return digest;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query's value, %XX and '+' decoded.
std::string decoded(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out.push_back(' ');
        } else if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

DashboardReply text(int status, const char* line, const char* headers = "") {
    DashboardReply r;
    r.status = status;
    r.body = line;
    r.headers = headers;
    return r;
}

}  // namespace

bool tokensEqual(std::string_view a, std::string_view b) {
    // Digests of a fixed length, so neither the lengths nor the first differing byte show in the time.
    const auto x = sha256(a), y = sha256(b);
    return CRYPTO_memcmp(x.data(), y.data(), x.size()) == 0 && !a.empty();
}

std::optional<std::string> requestToken(std::string_view authorization, std::string_view query) {
    constexpr std::string_view bearer = "Bearer ";
    if (authorization.size() > bearer.size()) {
        bool isBearer = true;
        for (std::size_t i = 0; i < bearer.size(); ++i)
            if ((authorization[i] | 0x20) != (bearer[i] | 0x20)) isBearer = false;
        if (isBearer) {
            std::string_view token = authorization.substr(bearer.size());
            while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
            while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
            if (!token.empty()) return std::string(token);
        }
    }
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 6) == "token=") return decoded(pair.substr(6));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

DashboardEndpoint::DashboardEndpoint(std::string token, std::string store, report::PlacementMap placements,
                                     std::function<void(std::string)> log)
    : m_token(std::move(token)),
      m_store(std::move(store)),
      m_placements(std::move(placements)),
      m_log(std::move(log)) {}

bool DashboardEndpoint::authorized(std::string_view authorization, std::string_view query) const {
    const auto token = requestToken(authorization, query);
    return token && tokensEqual(*token, m_token);
}

DashboardReply DashboardEndpoint::answer(std::string_view method, std::string_view authorization,
                                         std::string_view query) {
    if (method != "GET") return text(405, "method not allowed\n");
    if (!authorized(authorization, query))
        return text(401, "the dashboard needs its token (Authorization: Bearer, or ?token=)\n",
                    REFUSAL_HEADERS);
    std::string why;
    auto source = report::openReportSource(m_store, &why);
    std::optional<report::ReportData> data;
    if (source) data = report::buildReport(*source, {}, m_placements, &why);
    if (!data) {
        if (m_log) m_log("dashboard: " + why);
        return text(503, "the store cannot be read now\n", "\r\nCache-Control: no-store");
    }
    DashboardReply r;
    r.body = dashboardPage(report::toJson(*data), source->describe());
    r.contentType = "text/html; charset=utf-8";
    r.headers = PAGE_HEADERS;
    return r;
}

}  // namespace ringroll::dashboard
