#pragma once
// The HTTP/1.1 side of one `tavo serve` connection, apart from its socket: bytes in, answers out. The
// event loop feeds it what arrives and sends what it returns; the fuzz target does the same with raw bytes.
//
// Strict by design, since the server may stand behind a proxy that reads requests its own way:
// - requests are parsed by Boost.Beast's parser (token, target and header syntax, HTTP/1.0 and 1.1 only);
// - one request that cannot be parsed gets one 400 and the connection closes: nothing after it is read;
// - differing Content-Length values, or a Content-Length beside a Transfer-Encoding, are a 400;
// - empty lines before a request line are skipped (at most the header limit of them);
// - a head over 64 KiB gets 431 and the connection closes;
// - a request refused from its head (ConfigAnswers::precheck) whose body was announced closes the
//   connection after the answer, without reading the body;
// - "Expect: 100-continue" gets "100 Continue" once the head passed its checks;
// - answers go out in the order the requests came; after keepAliveMaxRequests answers, or a request that
//   asks for it ("Connection: close", HTTP/1.0 without keep-alive), the connection closes;
// - a client that sends requests faster than it takes the answers (pipelining without reading) is held:
//   once OUTPUT_BOUND bytes of answers wait to be sent, no further request is parsed (held() is true and
//   the connection stops reading) until they went out and resume() is called. A file's bytes are queued
//   by reference to the cache's copy, so a queued answer costs its head, not its body.
// Every request and every refusal is logged with the peer's address.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "ConfigAnswers.h"

namespace ringroll {

// What a connection has yet to send, in order: texts of its own (answer heads, short bodies) and bodies
// shared with the cache, sent from where they are.
class Outgoing {
  public:
    void append(std::string_view text);
    void appendShared(std::shared_ptr<const std::string> body);
    // Bytes not sent yet.
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The unsent bytes as at most `max` pieces, in order, for one gathering write; the number written.
    std::size_t pieces(std::string_view* out, std::size_t max) const;
    // `n` bytes went out.
    void consume(std::size_t n);
    void clear();
    // Everything unsent as one text (tests, the fuzz target).
    std::string text() const;

    // Bodies up to this size are copied beside their head: one piece to send instead of two.
    static constexpr std::size_t COPY_BELOW = 1024;

  private:
    struct Piece {
        std::string own;
        std::shared_ptr<const std::string> shared;
        std::size_t offset = 0;  // sent already
        std::string_view view() const;
    };
    std::deque<Piece> m_pieces;
    std::size_t m_size = 0;
};

class HttpSession {
  public:
    HttpSession(ConfigAnswers& answers, const ServeSettings& settings, std::string peer);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Takes bytes that arrived and appends what is to be sent to `out`. Bytes that come once closing()
    // holds are ignored. Stops parsing while `out` holds OUTPUT_BOUND bytes or more (see held()).
    void received(std::string_view data, Outgoing& out);
    // Parsing stopped with requests possibly left in what arrived: the connection sends `out` first, then
    // calls resume() before it reads again.
    bool held() const { return m_held; }
    // Goes on with what arrived, once the answers before went out.
    void resume(Outgoing& out);
    // The client took too long: logs 408 when a request had begun to arrive. Nothing is sent back.
    void timedOut();

    // Once what was returned is sent, the connection is to be closed.
    bool closing() const { return m_closing; }
    // When closing: whether the client may still be sending (the server ended the connection, or bytes
    // came after the last request), so that the connection should drain them before it closes lest the
    // answer be lost to a reset. Not when the client asked for the end and sent nothing after it.
    bool lingerWanted() const { return m_lingerWanted; }
    // Bytes of a request that is not complete yet have arrived (the request deadline runs).
    bool inRequest() const;
    const std::string& peer() const { return m_peer; }

    static constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
    static constexpr std::size_t OUTPUT_BOUND = 16 * 1024;

    struct Parser;

  private:
    void process(Outgoing& out);
    void finish(Outgoing& out, const struct Answer& answer, bool close, bool headOnly = false,
                bool askedToEnd = false);
    void refuse(Outgoing& out, int status, const char* message);

    ConfigAnswers& m_answers;
    const ServeSettings& m_settings;
    std::string m_peer;
    std::string m_in;  // received, not yet parsed: m_in[m_pos..]
    std::size_t m_pos = 0;
    std::size_t m_blank = 0;   // empty lines skipped before the current request
    std::size_t m_served = 0;  // answers given
    bool m_prechecked = false;
    bool m_closing = false;
    bool m_held = false;
    bool m_lingerWanted = true;
    std::unique_ptr<Parser> m_parser;  // of the current request, once its first byte came
};

}  // namespace ringroll
