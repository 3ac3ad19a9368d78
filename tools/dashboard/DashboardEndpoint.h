#pragma once
// GET /dashboard: the report of the collector's store as a page (DashboardPage.h), for whoever holds the
// dashboard's token.
//
//   request   GET, the token as "Authorization: Bearer <token>" or as the query's "token=<token>"
//   200       the page, built afresh from the store at each request ("Cache-Control: no-store"; a
//             Content-Security-Policy that lets the page fetch nothing and run no script)
//   401       no token, or another one: a line of text and no figure ("WWW-Authenticate: Bearer")
//   405       another method than GET
//   503       the store could not be read (its message is logged, not sent)
//
// The token is compared in constant time (SHA-256 of both, then a comparison that looks at every byte),
// so the time of a refusal says nothing of how much of a guess was right. It is never logged: the server's
// request line carries the path without its query, and no header.
//
// Thread-safe: each request opens the store read-only for itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Report.h"

namespace ringroll::dashboard {

inline constexpr std::string_view DASHBOARD_PATH = "/dashboard";
// A shorter token is refused at start-up: it could be guessed.
inline constexpr std::size_t MIN_TOKEN_LENGTH = 16;

struct DashboardReply {
    int status = 200;
    std::string body;
    const char* contentType = "text/plain; charset=utf-8";
    const char* headers = "";  // more header lines, each "\r\nName: value"
};

// Whether two tokens are the same, in a time that depends on neither.
bool tokensEqual(std::string_view a, std::string_view b);
// The token a request carries: the bearer token of `authorization`, else the query's "token" (decoded);
// nothing when it carries none.
std::optional<std::string> requestToken(std::string_view authorization, std::string_view query);

class DashboardEndpoint {
  public:
    // `store`: "sqlite:PATH" or "clickhouse://..." as the report takes it; `placements` name the units.
    // `log` takes a line when the store cannot be read.
    DashboardEndpoint(std::string token, std::string store, report::PlacementMap placements,
                      std::function<void(std::string)> log = {});

    bool authorized(std::string_view authorization, std::string_view query) const;
    DashboardReply answer(std::string_view method, std::string_view authorization, std::string_view query);

  private:
    std::string m_token;
    std::string m_store;
    report::PlacementMap m_placements;
    std::function<void(std::string)> m_log;
};

}  // namespace ringroll::dashboard
