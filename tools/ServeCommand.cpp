// tavo serve: the configuration server for a folder of configurations (see ConfigServer.h for what it
// answers and what it refuses).
//
//     tavo serve --root DIR [--bind ADDR] [--port N] [--tls-cert F --tls-key F] [--threads N]
//                [--max-connections N] [--log-format text|json]
//
// Prints "tavo serve: listening on <base URL> (root <DIR>)" once it accepts connections, then one log line
// per request (and per configuration loaded) on stdout; problems at start-up go to stderr with exit code 2.
// SIGINT or SIGTERM stops it: open connections are dropped, "tavo serve: stopped" is printed, exit code 0.
// With --log-format json the log lines are JSON objects; the two "tavo serve:" lines stay as they are, so a
// reader of the log skips lines that do not begin with "{".
// Stopping does not depend on whoever reads stdout: log lines go out from a thread of their own, written
// with write(2) rather than stdio (whose lock a stuck write would hold), and when stdout takes nothing for
// a second the last lines are given up.

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <cstdio>
#include <iostream>
#include <string>

#include "ConfigServer.h"
#include "TavoCommands.h"

namespace ringroll::tavo_cli {
namespace {

// Writes to stdout with write(2); with `waitMs` >= 0 it gives up when stdout takes nothing for that long.
void writeAll(std::string_view text, int waitMs) {
    while (!text.empty()) {
        if (waitMs >= 0) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&p, 1, waitMs) <= 0) return;
        }
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// As many connections as the descriptor limit allows: the soft limit is raised to the hard one.
void raiseDescriptorLimit(ServeSettings& settings) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 64 &&
        settings.maxConnections > limit.rlim_cur - 64)
        settings.maxConnections = limit.rlim_cur - 64;
}

int runServe(ServeSettings settings) {
    raiseDescriptorLimit(settings);
    // Signals are taken by this thread alone, with sigtimedwait; the server's threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t blocked = stopSignals;
    sigaddset(&blocked, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    // The log's thread alone uses the buffer: lines are collected, then written in one go per batch.
    auto pending = std::make_shared<std::string>();
    ConfigServer server(
        settings,
        [pending](std::string_view line) {
            pending->append(line);
            pending->push_back('\n');
        },
        [pending] {
            writeAll(*pending, -1);
            pending->clear();
        });
    std::string error;
    if (!server.start(error)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        std::cerr << "tavo serve: " << error << "\n";
        return EXIT_ERROR;
    }
    writeAll("tavo serve: listening on " + server.baseUrl() + " (root " + settings.root.string() + ")\n", -1);

    int exitCode = 0;
    for (;;) {
        const timespec tick{0, 200'000'000};
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM) break;
        if (!server.running()) {
            std::cerr << "tavo serve: the server stopped by itself\n";
            exitCode = EXIT_ERROR;
            break;
        }
    }
    server.stop();
    writeAll("tavo serve: stopped\n", 200);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return exitCode;
}

// What the command line sets: the server's settings, the configurations' folder as given, and the log
// lines' format.
struct ServeOptions {
    ServeSettings settings;
    std::string root;
    std::string logFormat = "text";
};

}  // namespace

void registerServe(CLI::App& app, CommonOptions&, int& exitCode) {
    auto* cmd = app.add_subcommand("serve",
                                   "Serve the configurations of a folder to the SDK's refresh:\n"
                                   "DIR/<package_name>/<channel>/gbcfg.json and adcfg.json, falling back to\n"
                                   "DIR/<package_name>/default/. Stops on SIGINT or SIGTERM");
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<ServeOptions>();
    ServeSettings& settings = o->settings;
    settings.port = 8080;
    cmd->add_option("--root", o->root, "Folder of the configurations")
        ->required()
        ->check(CLI::ExistingDirectory);
    cmd->add_option("--bind", settings.bind, "Address to listen on")->capture_default_str();
    cmd->add_option("--port", settings.port, "Port to listen on (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    auto* cert = cmd->add_option("--tls-cert", settings.tlsCert, "Certificate chain (PEM): serve HTTPS")
                     ->check(CLI::ExistingFile);
    auto* key = cmd->add_option("--tls-key", settings.tlsKey, "Private key of the certificate (PEM)")
                    ->check(CLI::ExistingFile);
    cmd->add_option(
        "--allow-origin", settings.allowOrigins,
        "Let browser pages of this origin read the answers (\"http://127.0.0.1:8000\"); repeatable");
    cert->needs(key);
    key->needs(cert);
    cmd->add_option("--threads", settings.threads, "Event loops (threads) that serve connections")
        ->capture_default_str()
        ->check(CLI::Range(1, 256));
    cmd->add_option("--max-connections", settings.maxConnections,
                    "Open connections at most, in all; more wait until one closes")
        ->capture_default_str()
        ->check(CLI::Range(1, 1'000'000));
    cmd->add_option("--log-format", o->logFormat, "Log lines as text or as one JSON object each")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    cmd->callback([o, &exitCode] {
        o->settings.root = o->root;
        o->settings.jsonLog = o->logFormat == "json";
        exitCode = runServe(o->settings);
    });
}

}  // namespace ringroll::tavo_cli
