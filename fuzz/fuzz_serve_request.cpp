// The raw bytes of one `tavo serve` connection through its HTTP side and the answers, as the event loop
// hands them over. The first byte chooses how the rest arrives: at once, or in pieces of 1 to 16 bytes.
// Checked: nothing is answered once the connection is closing or after an answer that says
// "Connection: close", every answer is a whole status line with a length that matches its body, and no
// file outside the root is ever served.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "ConfigAnswers.h"
#include "HttpSession.h"
#include "ServeLog.h"

namespace {

namespace fs = std::filesystem;

struct Server {
    fs::path dir = fs::temp_directory_path() / ("fuzz-serve-" + std::to_string(::getpid()));
    ringroll::ServeSettings settings;
    ringroll::ServeLog log{nullptr, nullptr, 16};
    std::unique_ptr<ringroll::ConfigAnswers> answers;

    Server() {
        auto write = [](const fs::path& p, std::string_view text) {
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
        };
        write(dir / "root" / "com.example.game" / "default" / "gbcfg.json", R"({"channel":"default"})");
        write(dir / "root" / "com.example.game" / "default" / "adcfg.json",
              R"({"vendorList":[],"placeList":[]})");
        write(dir / "root" / "com.example.game" / "huawei" / "gbcfg.json", R"({"channel":"huawei"})");
        write(dir / "outside" / "gbcfg.json", "SECRET");
        std::error_code ec;
        fs::create_directory_symlink(dir / "outside", dir / "root" / "com.example.game" / "out", ec);
        settings.root = dir / "root";
        settings.keepAliveMaxRequests = 50;
        settings.trustedProxies = {"127.0.0.1", "::1"};  // the session's peer: its X-Forwarded-For is read
        answers = std::make_unique<ringroll::ConfigAnswers>(settings, settings.root, log,
                                                            std::array<unsigned char, 16>{});
        std::atexit([] {
            std::error_code e;
            fs::remove_all(server().dir, e);
        });
    }
    static Server& server() {
        static Server s;
        return s;
    }
};

// The answers in `out`, checked one by one; the number of them.
std::size_t checkAnswers(std::string_view out, bool headAsked, bool& sawClose) {
    std::size_t count = 0;
    while (!out.empty()) {
        if (out.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) {
            out.remove_prefix(25);
            continue;
        }
        if (!out.starts_with("HTTP/1.1 ")) std::abort();
        if (sawClose) std::abort();  // an answer that closes is the last one
        const std::size_t headEnd = out.find("\r\n\r\n");
        if (headEnd == std::string_view::npos) std::abort();
        const std::string_view head = out.substr(0, headEnd);
        const std::size_t at = head.find("\r\nContent-Length: ");
        if (at == std::string_view::npos) std::abort();
        std::size_t length = std::strtoul(std::string(head.substr(at + 18)).c_str(), nullptr, 10);
        // An answer to HEAD has its length but no body (no body served here begins with a status line).
        const std::string_view rest = out.substr(headEnd + 4);
        if (headAsked && (rest.empty() || rest.starts_with("HTTP/1.1 "))) length = 0;
        if (out.size() < headEnd + 4 + length) std::abort();
        const std::string_view body = out.substr(headEnd + 4, length);
        if (body.find("SECRET") != std::string_view::npos) std::abort();
        if (head.find("\r\nConnection: close") != std::string_view::npos) sawClose = true;
        out.remove_prefix(headEnd + 4 + length);
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Server& s = Server::server();
    ringroll::HttpSession session(*s.answers, s.settings, "127.0.0.1:40000");
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece = data[0] & 0x80 ? 1 + (data[0] & 0x0F) : bytes.size() + 1;
    bool sawClose = false;
    const bool headAsked = bytes.find("HEAD") != std::string_view::npos;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const bool wasClosing = session.closing();
        ringroll::Outgoing sent;
        session.received(bytes.substr(at, piece), sent);
        // A held session goes on once what it returned went out, as the connection does.
        std::string out = sent.text();
        while (session.held()) {
            if (sent.size() < ringroll::HttpSession::OUTPUT_BOUND) std::abort();  // held only when full
            sent.clear();
            session.resume(sent);
            out += sent.text();
        }
        if (wasClosing && !out.empty()) std::abort();  // nothing after the last answer
        checkAnswers(out, headAsked, sawClose);
        if (sawClose != session.closing()) std::abort();
    }
    session.timedOut();
    return 0;
}
