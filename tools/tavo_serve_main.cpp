// tavo-serve: the configuration server's program, which `tavo serve` (and `tavo report`, which reads the
// collector's store) starts in its own place on the same command line (the tavo program does not link
// OpenSSL; see tools/CMakeLists.txt). Run by hand it takes the same command line, "tavo-serve serve --root
// DIR ...".
//
// Prints "tavo serve: listening on <base URL> (root <DIR>)" once it accepts connections, then one log line
// per request (and per configuration loaded) on stdout; problems at start-up go to stderr with exit code 2.
// SIGINT or SIGTERM stops it: open connections are dropped, "tavo serve: stopped" is printed, exit code 0.
// With --log-format json the log lines are JSON objects; the two "tavo serve:" lines stay as they are, so a
// reader of the log skips lines that do not begin with "{".
// Stopping does not depend on whoever reads stdout: log lines go out from a thread of their own, written
// with write(2) rather than stdio (whose lock a stuck write would hold), and when stdout takes nothing for
// a second the last lines are given up.

#include <CLI/CLI.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "CollectEndpoint.h"
#include "ConfigServer.h"
#include "DashboardEndpoint.h"
#include "RingrollPaths.h"
#include "TavoCommands.h"
#include "tavo/platform/Files.h"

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
    if (!settings.collectStore.empty()) {
        std::string why;
        auto store = collect::openStore(settings.collectStore, &why);
        if (!store) {
            std::cerr << "tavo serve: --collect: " << why << "\n";
            return EXIT_ERROR;
        }
        settings.collect = std::make_shared<collect::CollectEndpoint>(
            std::move(store), [](std::string line) { std::cerr << "tavo serve: " + line + "\n"; });
    }
    if (settings.dashboardOn) {
        std::string token = settings.dashboardToken;
        settings.dashboardToken.clear();
        if (token.empty())
            if (const char* env = std::getenv("TAVO_DASHBOARD_TOKEN")) token = env;
        if (token.empty()) {
            std::cerr
                << "tavo serve: warning: no --dashboard-token (nor $TAVO_DASHBOARD_TOKEN): the dashboard "
                   "is off\n";
        } else if (token.size() < dashboard::MIN_TOKEN_LENGTH) {
            std::cerr << "tavo serve: --dashboard-token: the token must have at least "
                      << dashboard::MIN_TOKEN_LENGTH << " characters\n";
            return EXIT_ERROR;
        } else {
            // The units' placements, as `tavo report` takes them by default: the packaged ad configuration.
            report::PlacementMap placements;
            std::string error;
            if (const auto assets = findAssets(std::nullopt, &error))
                if (const auto text = tavo::platform::readWholeFile(*assets / "data" / "adcfg.json"))
                    report::addPlacements(*text, placements);
            settings.dashboard = std::make_shared<dashboard::DashboardEndpoint>(
                std::move(token), settings.collectStore, std::move(placements),
                [](std::string line) { std::cerr << "tavo serve: " + line + "\n"; });
        }
    }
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
        std::cerr << "tavo serve: " << error << "\n";
        return EXIT_ERROR;
    }
    // Started: from now on the stop signals are taken by this thread alone, with sigtimedwait (the
    // server's own threads take none). Until here they stop the program as they always do.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t blocked = stopSignals;
    sigaddset(&blocked, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    writeAll(
        "tavo serve: listening on " + server.baseUrl() + " (root " + settings.root.string() +
            (settings.collect ? ", collecting into " + settings.collect->store().describe() : std::string()) +
            (settings.dashboard ? ", dashboard on /dashboard" : "") + ")\n",
        -1);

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

}  // namespace
}  // namespace ringroll::tavo_cli

int main(int argc, char** argv) {
    CLI::App app{"tavo-serve: the configuration server that `tavo serve` runs"};
    app.require_subcommand(1);
    int exitCode = 0;
    ringroll::tavo_cli::registerServe(app, exitCode, [](const ringroll::ServeSettings& settings) {
        return ringroll::tavo_cli::runServe(settings);
    });
    ringroll::tavo_cli::registerReport(app, exitCode, ringroll::tavo_cli::runReport);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : ringroll::tavo_cli::EXIT_ERROR;
    }
    return exitCode;
}
