#include "TrustedProxies.h"

#include <algorithm>

namespace ringroll {
namespace {

using boost::asio::ip::address;

// IPv4-mapped IPv6 as the IPv4 address it maps.
address plain(const address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
    return a;
}

std::optional<address> parseAddress(std::string_view text) {
    boost::system::error_code ec;
    const address a = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return plain(a);
}

// The host of a peer written "host:port" or "[v6]:port".
std::string_view hostOf(std::string_view peer) {
    if (peer.starts_with('[')) {
        const auto end = peer.find(']');
        return end == std::string_view::npos ? std::string_view() : peer.substr(1, end - 1);
    }
    const auto colon = peer.rfind(':');
    return colon == std::string_view::npos ? peer : peer.substr(0, colon);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string written(const address& a) {
    return a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
}

}  // namespace

std::optional<TrustedProxies> TrustedProxies::parse(const std::vector<std::string>& addresses,
                                                    std::string& error) {
    TrustedProxies proxies;
    for (const std::string& text : addresses) {
        const auto a = parseAddress(text);
        if (!a) {
            error = "the trusted proxy \"" + text + "\" is not an IP address";
            return std::nullopt;
        }
        proxies.m_addresses.push_back(*a);
    }
    return proxies;
}

bool TrustedProxies::trusted(const address& a) const {
    return std::find(m_addresses.begin(), m_addresses.end(), a) != m_addresses.end();
}

TrustedProxies::Origin TrustedProxies::resolve(std::string_view peer, std::string_view forwardedFor) const {
    Origin origin{std::string(peer), {}};
    if (m_addresses.empty() || forwardedFor.empty()) return origin;
    std::optional<address> hop = parseAddress(hostOf(peer));
    if (!hop || !trusted(*hop)) return origin;
    bool moved = false;
    std::string_view rest = forwardedFor;
    while (hop && trusted(*hop) && !rest.empty()) {
        const auto comma = rest.rfind(',');
        const std::string_view entry =
            trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        const auto next = parseAddress(entry);
        if (!next) break;  // garbled or forged: the hop before it is as far as the proxies vouch
        hop = next;
        moved = true;
    }
    if (!moved) return origin;
    return Origin{written(*hop), std::string(peer)};
}

}  // namespace ringroll
