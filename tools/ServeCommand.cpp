// tavo serve: the configuration server for a folder of configurations (see ConfigServer.h for what it
// answers and what it refuses).
//
//     tavo serve --root DIR [--bind ADDR] [--port N] [--tls-cert F --tls-key F]
//
// Prints "tavo serve: listening on <base URL> (root <DIR>)" once it accepts connections, then one log line
// per request (and per configuration loaded) on stdout; problems at start-up go to stderr with exit code 2.
// SIGINT or SIGTERM stops it: open connections are dropped, "tavo serve: stopped" is printed, exit code 0.

#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "ConfigServer.h"
#include "TavoCommands.h"

namespace ringroll::tavo_cli {
namespace {

constexpr int EXIT_ERROR = 2;

int runServe(const ServeSettings& settings) {
    // Signals are taken by this thread alone, with sigtimedwait; the server's threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t blocked = stopSignals;
    sigaddset(&blocked, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    ConfigServer server(settings, [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    std::string error;
    if (!server.start(error)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        std::cerr << "tavo serve: " << error << "\n";
        return EXIT_ERROR;
    }
    std::printf("tavo serve: listening on %s (root %s)\n", server.baseUrl().c_str(), settings.root.c_str());
    std::fflush(stdout);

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
    std::printf("tavo serve: stopped\n");
    std::fflush(stdout);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return exitCode;
}

}  // namespace

void registerServe(CLI::App& app, CommonOptions&, int& exitCode) {
    auto* cmd = app.add_subcommand("serve",
                                   "Serve the configurations of a folder to the SDK's refresh:\n"
                                   "DIR/<package_name>/<channel>/gbcfg.json and adcfg.json, falling back to\n"
                                   "DIR/<package_name>/default/. Stops on SIGINT or SIGTERM");
    static ServeSettings settings;
    static std::string root;
    settings.port = 8080;
    cmd->add_option("--root", root, "Folder of the configurations")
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
    cmd->callback([&exitCode] {
        settings.root = root;
        exitCode = runServe(settings);
    });
}

}  // namespace ringroll::tavo_cli
