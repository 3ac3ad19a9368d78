#include "HttpSession.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ringroll {
namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {

const char* reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 409:
            return "Conflict";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target: up to the query, %XX decoded (a broken escape stays as it is).
std::string targetPath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            const int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(target[i]);
    }
    return out;
}

// "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n" of now; the text of the second is kept per thread.
void appendDate(Outgoing& out) {
    thread_local std::time_t cachedSecond = -1;
    thread_local char cached[64];
    thread_local int length = 0;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (now != cachedSecond) {
        static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::tm tm{};
        gmtime_r(&now, &tm);
        length = std::snprintf(cached, sizeof cached, "\r\nDate: %s, %02d %s %04d %02d:%02d:%02d GMT",
                               DAYS[tm.tm_wday], tm.tm_mday, MONTHS[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour,
                               tm.tm_min, tm.tm_sec);
        cachedSecond = now;
    }
    out.append(std::string_view(cached, static_cast<std::size_t>(length)));
}

}  // namespace

std::string_view Outgoing::Piece::view() const {
    const std::string_view all = shared ? std::string_view(*shared) : std::string_view(own);
    return all.substr(offset);
}

void Outgoing::append(std::string_view text) {
    if (text.empty()) return;
    if (m_pieces.empty() || m_pieces.back().shared) m_pieces.emplace_back();
    m_pieces.back().own.append(text);
    m_size += text.size();
}

void Outgoing::appendShared(std::shared_ptr<const std::string> body) {
    if (!body || body->empty()) return;
    if (body->size() < COPY_BELOW) return append(*body);
    m_size += body->size();
    Piece piece;
    piece.shared = std::move(body);
    m_pieces.push_back(std::move(piece));
}

std::size_t Outgoing::pieces(std::string_view* out, std::size_t max) const {
    std::size_t n = 0;
    for (auto it = m_pieces.begin(); it != m_pieces.end() && n < max; ++it) out[n++] = it->view();
    return n;
}

void Outgoing::consume(std::size_t n) {
    while (n > 0 && !m_pieces.empty()) {
        Piece& front = m_pieces.front();
        const std::size_t left = front.view().size();
        if (n < left) {
            front.offset += n;
            m_size -= n;
            return;
        }
        n -= left;
        m_size -= left;
        m_pieces.pop_front();
    }
}

void Outgoing::clear() {
    m_pieces.clear();
    m_size = 0;
}

std::string Outgoing::text() const {
    std::string all;
    all.reserve(m_size);
    for (const Piece& p : m_pieces) all += p.view();
    return all;
}

// Beast's request parser, keeping only what the answer needs.
struct HttpSession::Parser final : http::basic_parser<true> {
    std::string method;
    std::string path;
    std::string contentType;
    std::string contentEncoding;
    std::string origin;
    std::string corsRequestMethod;
    std::string forwardedFor;
    std::string query;
    std::string authorization;
    std::string body;
    bool hasContentLength = false;
    bool hasTransferEncoding = false;
    bool expectContinue = false;

    RequestHead head() const {
        RequestHead h;
        h.method = method;
        h.path = path;
        h.contentType = contentType;
        h.contentEncoding = contentEncoding;
        h.hasContentLength = hasContentLength;
        h.hasTransferEncoding = hasTransferEncoding;
        h.origin = origin;
        h.corsRequestMethod = corsRequestMethod;
        h.forwardedFor = forwardedFor;
        h.query = query;
        h.authorization = authorization;
        if (is_header_done()) h.contentLength = content_length().value_or(0);  // only known then
        return h;
    }

  private:
    void on_request_impl(http::verb, boost::beast::string_view m, boost::beast::string_view target, int,
                         error_code&) override {
        method.assign(m.data(), m.size());
        path = targetPath(std::string_view(target.data(), target.size()));
        const auto mark = target.find('?');
        if (mark != boost::beast::string_view::npos)
            query.assign(target.data() + mark + 1, target.size() - mark - 1);
    }
    void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}
    void on_field_impl(http::field name, boost::beast::string_view nameText, boost::beast::string_view value,
                       error_code& ec) override {
        switch (name) {
            case http::field::content_length:
                hasContentLength = true;
                break;
            case http::field::transfer_encoding:
                hasTransferEncoding = true;
                break;
            case http::field::content_type:
                contentType.assign(value.data(), value.size());
                break;
            case http::field::content_encoding:
                contentEncoding.assign(value.data(), value.size());
                break;
            case http::field::origin:
                origin.assign(value.data(), value.size());
                break;
            case http::field::access_control_request_method:
                corsRequestMethod.assign(value.data(), value.size());
                break;
            case http::field::authorization:
                authorization.assign(value.data(), value.size());
                break;
            case http::field::expect:
                expectContinue = boost::beast::iequals(value, "100-continue");
                break;
            case http::field::unknown:
                if (boost::beast::iequals(nameText, "X-Forwarded-For")) {
                    if (!forwardedFor.empty()) forwardedFor += ", ";
                    forwardedFor.append(value.data(), value.size());
                }
                break;
            default:
                break;
        }
        // Beast refuses a length after "chunked" and differing lengths; any other pairing of the two is
        // refused here, so no proxy in front can read this request's length another way.
        if (hasContentLength && hasTransferEncoding) ec = http::error::bad_transfer_encoding;
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(boost::beast::string_view b, error_code&) override {
        body.append(b.data(), b.size());
        return b.size();
    }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view b, error_code&) override {
        return b.size();
    }
    void on_finish_impl(error_code&) override {}
};

HttpSession::HttpSession(ConfigAnswers& answers, const ServeSettings& settings, std::string peer)
    : m_answers(answers), m_settings(settings), m_peer(std::move(peer)) {}

HttpSession::~HttpSession() = default;

bool HttpSession::inRequest() const {
    return !m_closing && (m_parser != nullptr || m_blank > 0 || m_pos < m_in.size());
}

void HttpSession::received(std::string_view data, Outgoing& out) {
    if (m_closing) return;
    if (m_pos == m_in.size()) {
        m_in.clear();
        m_pos = 0;
    } else if (m_pos > 0 && m_pos >= m_in.size() / 2) {
        m_in.erase(0, m_pos);
        m_pos = 0;
    }
    m_in.append(data);
    process(out);
}

void HttpSession::resume(Outgoing& out) {
    process(out);
}

void HttpSession::process(Outgoing& out) {
    m_held = false;
    while (!m_closing && m_pos < m_in.size()) {
        if (out.size() >= OUTPUT_BOUND) {
            // The client takes its answers slower than it asks: the rest waits where it is.
            m_held = true;
            return;
        }
        if (!m_parser) {
            // Empty lines before a request line are skipped, as HTTP/1.1 asks of a server.
            while (m_pos < m_in.size() && (m_in[m_pos] == '\r' || m_in[m_pos] == '\n')) {
                ++m_pos;
                ++m_blank;
            }
            if (m_blank > MAX_HEAD_BYTES) return refuse(out, 400, "bad request\n");
            if (m_pos == m_in.size()) return;
            m_parser = std::make_unique<Parser>();
            m_parser->header_limit(static_cast<std::uint32_t>(MAX_HEAD_BYTES));
            m_parser->body_limit(boost::none);  // precheck() refuses a long body before it is read
            m_prechecked = false;
        }
        Parser& p = *m_parser;
        error_code ec;
        const std::size_t used = p.put(boost::asio::buffer(m_in.data() + m_pos, m_in.size() - m_pos), ec);
        m_pos += used;
        if (ec == http::error::need_more) return;
        if (ec == http::error::header_limit) return refuse(out, 431, "request header fields too large\n");
        if (ec) return refuse(out, 400, "bad request\n");
        if (p.is_header_done() && !m_prechecked) {
            m_prechecked = true;
            const RequestHead head = p.head();
            if (auto refusal = m_answers.precheck(head)) {
                // A body that is not read leaves nothing to find the next request by: the connection ends.
                const bool bodyLeft = refusal->close || !p.is_done();
                m_answers.logRequest(m_peer, head, {}, refusal->status);
                const bool close = bodyLeft || !p.keep_alive();
                const bool headOnly = p.method == "HEAD";
                refusal->allowOrigin = m_answers.allowedOrigin(head);
                const bool askedToEnd = !bodyLeft && !p.keep_alive();
                m_parser.reset();  // the next request, if any, gets a parser of its own
                m_blank = 0;
                finish(out, *refusal, close, headOnly, askedToEnd);
                continue;
            }
            if (p.expectContinue && !p.is_done() && m_pos == m_in.size())
                out.append("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (!p.is_done()) {
            if (used == 0) return;
            continue;
        }
        const RequestHead head = p.head();
        Answer answer = m_answers.answer(head, p.body);  // the head passed precheck() above
        answer.allowOrigin = m_answers.allowedOrigin(head);
        m_answers.logRequest(m_peer, head, p.body, answer.status);
        const bool keepAlive = p.keep_alive();
        m_parser.reset();
        m_blank = 0;
        finish(out, answer, answer.close || !keepAlive, false, !answer.close && !keepAlive);
    }
}

void HttpSession::finish(Outgoing& out, const Answer& answer, bool close, bool headOnly, bool askedToEnd) {
    ++m_served;
    if (m_served >= m_settings.keepAliveMaxRequests && !close) {
        close = true;
        askedToEnd = false;  // the client may be sending its next request now
    }
    const std::size_t length = answer.body ? answer.body->size() : 0;
    std::string head;
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(answer.status);
    head.push_back(' ');
    head += reason(answer.status);
    out.append(head);
    head.clear();
    appendDate(out);
    if (answer.status != 204) {  // a 204 has no content, and says nothing of its length
        head += "\r\nContent-Type: ";
        head += answer.contentType;
        head += "\r\nContent-Length: ";
        head += std::to_string(length);
    }
    if (answer.allowPost) head += "\r\nAllow: POST";
    if (answer.status == 503) head += "\r\nRetry-After: 10";
    head += answer.headers;
    if (!answer.allowOrigin.empty()) {
        head += "\r\nAccess-Control-Allow-Origin: ";
        head += answer.allowOrigin;
    }
    // With origins allowed, whether this header comes depends on "Origin": every answer says so, so that
    // a cache in front keeps the answers for each origin apart.
    if (!m_settings.allowOrigins.empty()) head += "\r\nVary: Origin";
    if (answer.preflight)
        head +=
            "\r\nAccess-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: Content-Type, "
            "Content-Encoding"
            "\r\nAccess-Control-Max-Age: 600";
    head += close ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n";
    out.append(head);
    if (answer.body && !headOnly) out.appendShared(answer.body);  // an answer to HEAD has only its length
    if (close) {
        m_closing = true;
        // Nothing of the client's is left to read when it asked for the end and sent nothing after.
        m_lingerWanted = !askedToEnd || m_pos < m_in.size();
        m_parser.reset();
    }
}

void HttpSession::refuse(Outgoing& out, int status, const char* message) {
    RequestHead head;
    if (m_parser) head = m_parser->head();
    m_answers.logRequest(m_peer, head, {}, status);
    Answer a;
    a.status = status;
    a.body = std::make_shared<const std::string>(message);
    finish(out, a, true);
}

void HttpSession::timedOut() {
    if (!inRequest()) return;
    RequestHead head;
    if (m_parser) head = m_parser->head();
    m_answers.logRequest(m_peer, head, {}, 408);
    m_closing = true;
}

}  // namespace ringroll
