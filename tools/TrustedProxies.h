#pragma once
// Which address a request came from when it reached the server through proxies it trusts (nginx in front
// of several instances, docs/deploy.md). A proxy appends the address it took the request from to
// "X-Forwarded-For", so the header's right end is what the trusted proxies saw and everything to its left
// is whatever the client wrote: only the part the trusted proxies vouch for is read.
//
// The walk, as nginx's own real-IP module does it with recursion on: start at the connection's peer; while
// the current hop is a trusted proxy, step to the next address from the right of "X-Forwarded-For"
// (several such headers count as one list, in order). The first hop that is not trusted is the client.
// An entry that is not a plain IP address ends the walk at the hop before it, so a forged or garbled list
// never names a client the proxies did not see. A request from a peer that is not trusted keeps its peer
// whatever the header says.
//
// Trusted proxies are exact addresses (IPv4 or IPv6, "127.0.0.1", "::1"); IPv4-mapped IPv6 addresses count
// as their IPv4 address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace ringroll {

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // Nothing, with `error` naming the first entry that is not an IP address.
    static std::optional<TrustedProxies> parse(const std::vector<std::string>& addresses, std::string& error);

    struct Origin {
        std::string peer;  // the client: "203.0.113.7", "[2001:db8::1]", or the connection's peer as given
        std::string via;   // the connection's peer when the client is someone else; empty otherwise
    };
    // `peer` as the server writes it ("127.0.0.1:40312", "[::1]:40312"); `forwardedFor` the request's
    // "X-Forwarded-For", empty when it sent none.
    Origin resolve(std::string_view peer, std::string_view forwardedFor) const;

    bool empty() const { return m_addresses.empty(); }

  private:
    bool trusted(const boost::asio::ip::address& address) const;
    std::vector<boost::asio::ip::address> m_addresses;
};

}  // namespace ringroll
