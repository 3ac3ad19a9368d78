// Which client a request names through the proxies the server trusts: only the part of X-Forwarded-For
// that those proxies appended is believed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrustedProxies.h"

namespace ringroll {
namespace {

TEST(TrustedProxies, BelievesOnlyWhatTheTrustedProxiesAppended) {
    std::string error;
    const auto proxies = TrustedProxies::parse({"127.0.0.1", "10.0.0.2", "::1"}, error);
    ASSERT_TRUE(proxies) << error;
    // An empty `via` goes with a `client` equal to `peer`: the header changed nothing. Where the
    // header did name a client, `via` holds the connection's own address with its port.
    struct Case {
        const char* what;
        const char* peer;
        const char* forwardedFor;
        const char* client;
        const char* via;
    } cases[] = {
        {"a trusted proxy names its client", "127.0.0.1:40312", "203.0.113.7", "203.0.113.7",
         "127.0.0.1:40312"},
        {"what the client wrote itself is not read", "127.0.0.1:40312", "198.51.100.1, 203.0.113.7",
         "203.0.113.7", "127.0.0.1:40312"},
        {"a chain of trusted proxies is walked", "127.0.0.1:40312", "203.0.113.7 , 10.0.0.2", "203.0.113.7",
         "127.0.0.1:40312"},
        {"a garbled entry ends the walk at the hop before it", "127.0.0.1:40312",
         "203.0.113.7, bogus, 10.0.0.2", "10.0.0.2", "127.0.0.1:40312"},
        {"a garbled last entry keeps the peer", "127.0.0.1:40312", "203.0.113.7:80", "127.0.0.1:40312", ""},
        {"all trusted: the left-most", "127.0.0.1:40312", "10.0.0.2", "10.0.0.2", "127.0.0.1:40312"},
        {"a peer that is not trusted keeps its own address", "192.0.2.9:5000", "203.0.113.7",
         "192.0.2.9:5000", ""},
        {"no header", "127.0.0.1:40312", "", "127.0.0.1:40312", ""},
        {"IPv6 both ways", "[::1]:40312", "2001:db8::1", "[2001:db8::1]", "[::1]:40312"},
        {"an IPv4-mapped peer is its IPv4 address", "[::ffff:127.0.0.1]:40312", "203.0.113.7", "203.0.113.7",
         "[::ffff:127.0.0.1]:40312"},
    };
    for (const Case& c : cases) {
        // The two checks below are shared by all rows, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.what);
        const TrustedProxies::Origin origin = proxies->resolve(c.peer, c.forwardedFor);
        EXPECT_EQ(origin.peer, c.client);
        EXPECT_EQ(origin.via, c.via);
    }
    // Trusting nobody, the header is never read.
    EXPECT_EQ(TrustedProxies().resolve("127.0.0.1:40312", "203.0.113.7").peer, "127.0.0.1:40312");
}

TEST(TrustedProxies, ARefusedAddressIsNamed) {
    std::string error;
    EXPECT_FALSE(TrustedProxies::parse({"127.0.0.1", "10.0.0.0/8"}, error));
    EXPECT_EQ(error, "the trusted proxy \"10.0.0.0/8\" is not an IP address");
}

}  // namespace
}  // namespace ringroll
