// tavo serve: the options of the configuration server for a folder of configurations (see ConfigServer.h
// for what it answers and what it refuses), read the same way by the tavo program and by the server
// program it starts (tavo_serve_main.cpp, which says how the server runs and stops).
//
//     tavo serve --root DIR [--bind ADDR] [--port N] [--tls-cert F --tls-key F] [--threads N]
//                [--max-connections N] [--log-format text|json] [--allow-origin ORIGIN]...
//                [--trusted-proxy ADDR]... [--collect STORE [--dashboard [--dashboard-token TOKEN]]]

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>

#include "ConfigServer.h"
#include "TavoCommands.h"

namespace ringroll::tavo_cli {
namespace {

// What the command line sets: the server's settings, the configurations' folder as given, and the log
// lines' format.
struct ServeOptions {
    ServeSettings settings;
    std::string root;
    std::string logFormat = "text";
};

// A file the server reads at start: a regular file, since reading a FIFO or a device could wait forever.
const CLI::Validator REGULAR_FILE(
    [](const std::string& path) -> std::string {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return "no such file: " + path;
        if (!S_ISREG(st.st_mode)) return "not a regular file: " + path;
        return {};
    },
    "FILE");

}  // namespace

void registerServe(CLI::App& app, int& exitCode, ServeRun run) {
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
    auto* cert = cmd->add_option("--tls-cert", settings.tlsCert,
                                 "Certificate chain (PEM): serve HTTPS (docs/deploy.md says which TLS)")
                     ->check(REGULAR_FILE);
    auto* key = cmd->add_option("--tls-key", settings.tlsKey, "Private key of the certificate (PEM)")
                    ->check(REGULAR_FILE);
    cmd->add_option(
        "--allow-origin", settings.allowOrigins,
        "Let browser pages of this origin read the answers (\"http://127.0.0.1:8000\"); repeatable");
    cmd->add_option("--trusted-proxy", settings.trustedProxies,
                    "A proxy in front (an IP address) whose X-Forwarded-For names the client in the log; "
                    "repeatable");
    cmd->add_option("--collect", settings.collectStore,
                    "Also take devices' events on POST /collect into STORE: sqlite:PATH or "
                    "clickhouse://[USER@]HOST:PORT/DB (password from $TAVO_CLICKHOUSE_PASSWORD)");
    auto* collect = cmd->get_option("--collect");
    cmd->add_flag("--dashboard", settings.dashboardOn,
                  "Also serve GET /dashboard: the report of the --collect store as a page, for the holder of "
                  "the\ndashboard's token (without a token the dashboard is off)")
        ->needs(collect);
    cmd->add_option("--dashboard-token", settings.dashboardToken,
                    "The dashboard's token, at least 16 characters, given as \"Authorization: Bearer TOKEN\" "
                    "or\n?token=TOKEN (default: $TAVO_DASHBOARD_TOKEN, which other users cannot read in the "
                    "process list)");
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
    cmd->callback([o, &exitCode, run = std::move(run)] {
        o->settings.root = o->root;
        o->settings.jsonLog = o->logFormat == "json";
        exitCode = run(o->settings);
    });
}

}  // namespace ringroll::tavo_cli
