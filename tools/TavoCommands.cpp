#include "TavoCommands.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "ToolHost.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/json/Json.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

// Exit codes: 0 success, 1 "not found" answers (an absent key), 2 errors.
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_ERROR = 2;
// `prefs set --file` takes at most this many bytes: the largest values the SDK keeps are the stored
// configurations, and the JSON reader takes no more than this of them.
constexpr std::size_t MAX_VALUE_FILE_BYTES = platform::JsonLimits{}.maxBytes;

// Builds the desktop host for a command; prints why and answers nothing when it cannot.
std::unique_ptr<tavo::DesktopHost> makeApp(const CommonOptions& common, platform::Log& log) {
    return openHost(common, log, "");
}

// The preference commands on a store that could not be opened as its file: the open has already written
// why (an error line on stderr). In memory there is nothing to show or keep: answers false after saying
// so. A read-only store is read as usual; its writes fail on their own.
bool prefsUsable(tavo::DesktopHost& desktop, const char* command) {
    if (desktop.prefs().mode() != platform::StoreMode::Memory) return true;
    std::cerr << "tavo prefs " << command << ": the preference store is not usable ("
              << desktop.prefs().modeReason() << "); nothing was read or kept\n";
    return false;
}

std::optional<int32_t> parseInt32(const std::string& text) {
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::string formatTicks(int64_t ticks) {
    // Ticks are local wall-clock time since the Unix epoch; show them as local date and time.
    const std::time_t secs = static_cast<std::time_t>(ticks / platform::TICKS_PER_SECOND);
    const int millis =
        static_cast<int>((ticks % platform::TICKS_PER_SECOND) / platform::TICKS_PER_MILLISECOND);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

void addDataDir(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--data-dir", common.dataDir, "Persistent data folder (created when missing)");
}
void addAssets(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder (found by default)");
}
void addLang(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--lang", common.lang, "System language to use instead of the locale's")
        ->check(CLI::IsMember({"en", "zh"}));
}

void registerInit(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "init", "Run the SDK start-up and the ad preloads as the game does, and print the log lines");
    addDataDir(cmd, common);
    addAssets(cmd, common);
    addLang(cmd, common);
    cmd->callback([&] {
        platform::StderrLog log(stdout);
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        tavo::TAVOManager::init();
        // The game's bootstrap preloads its three placements right after start-up.
        for (const char* placement : {"levelend_it", "banner_position", "gethint_rv"})
            tavo::TAVOManager::loadAdvertmentIfNot(placement, platform::SceneObject{}, nullptr);
        exitCode = 0;
    });
}

struct PrefsOptions {
    std::string key, value, file;
    bool asInt = false;
};

void registerPrefs(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* prefs = app.add_subcommand("prefs", "Inspect and edit the preference store");
    prefs->require_subcommand(1);
    prefs->fallthrough();
    addDataDir(prefs, common);

    // The options live in the commands' callbacks, as long as the app that parses into them.
    auto o = std::make_shared<PrefsOptions>();

    auto* list = prefs->add_subcommand("list", "List every key with its type and value");
    list->callback([&] {
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        if (!prefsUsable(*desktop, "list")) {
            exitCode = EXIT_ERROR;
            return;
        }
        for (const auto& e : desktop->prefs().entries()) {
            if (const auto* i = std::get_if<int32_t>(&e.value))
                std::cout << e.key << "\tint\t" << *i << "\n";
            else
                std::cout << e.key << "\tstring\t"
                          << platform::text::escapeTabsAndLineBreaks(std::get<std::string>(e.value)) << "\n";
        }
        exitCode = 0;
    });

    auto* get = prefs->add_subcommand("get", "Print the value of KEY alone (exit code 1 when absent)");
    get->add_option("KEY", o->key, "Preference key")->required();
    get->callback([&, o] {
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        if (!prefsUsable(*desktop, "get")) {
            exitCode = EXIT_ERROR;
            return;
        }
        for (const auto& e : desktop->prefs().entries()) {
            if (e.key != o->key) continue;
            if (const auto* i = std::get_if<int32_t>(&e.value))
                std::cout << *i << "\n";
            else
                std::cout << std::get<std::string>(e.value) << "\n";
            exitCode = 0;
            return;
        }
        exitCode = EXIT_NOT_FOUND;
    });

    auto* set = prefs->add_subcommand("set", "Set KEY to VALUE (a string unless --int)");
    set->add_option("KEY", o->key, "Preference key")->required();
    auto* valueOpt = set->add_option("VALUE", o->value, "The value");
    auto* fileOpt = set->add_option("--file", o->file, "Take the value from this file, byte for byte")
                        ->check(CLI::ExistingFile);
    valueOpt->excludes(fileOpt);
    set->add_flag("--int", o->asInt, "Store the value as a 32-bit integer");
    set->callback([&, o, valueOpt, fileOpt] {
        if (valueOpt->count() == 0 && fileOpt->count() == 0) {
            std::cerr << "tavo prefs set: give VALUE or --file F\n";
            exitCode = EXIT_ERROR;
            return;
        }
        std::string text = o->value;
        if (fileOpt->count() > 0) {
            std::string error;
            auto bytes = platform::readWholeFile(o->file, &error, MAX_VALUE_FILE_BYTES);
            if (!bytes) {
                std::cerr << "tavo prefs set: " << error << "\n";
                exitCode = EXIT_ERROR;
                return;
            }
            text = std::move(*bytes);
        }
        std::optional<int32_t> number;
        if (o->asInt) {
            number = parseInt32(text);
            if (!number) {
                std::cerr << "tavo prefs set: \"" << text << "\" is not a 32-bit integer\n";
                exitCode = EXIT_ERROR;
                return;
            }
        }
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        if (!prefsUsable(*desktop, "set")) {
            exitCode = EXIT_ERROR;
            return;
        }
        const bool ok =
            number ? desktop->prefs().setInt(o->key, *number) : desktop->prefs().setString(o->key, text);
        exitCode = ok ? 0 : EXIT_ERROR;
    });

    auto* del = prefs->add_subcommand("del", "Delete KEY (exit code 1 when absent)");
    del->add_option("KEY", o->key, "Preference key")->required();
    del->callback([&, o] {
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        if (!prefsUsable(*desktop, "del")) {
            exitCode = EXIT_ERROR;
            return;
        }
        bool present = false;
        for (const auto& e : desktop->prefs().entries()) present = present || e.key == o->key;
        if (!present) {
            exitCode = EXIT_NOT_FOUND;
            return;
        }
        exitCode = desktop->prefs().remove(o->key) ? 0 : EXIT_ERROR;
    });
}

struct EventsOptions {
    bool json = false;
    int64_t limit = -1;
    int64_t since = 0;
};

void registerEvents(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("events", "List the events the native component received, oldest first");
    addDataDir(cmd, common);
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<EventsOptions>();
    cmd->add_flag("--json", o->json, "One JSON object per line");
    cmd->add_option("--limit", o->limit, "At most N events (the oldest N after --since)")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--since", o->since, "Only the events after sequence number ID")
        ->check(CLI::NonNegativeNumber);
    cmd->callback([&, o] {
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        auto& events = desktop->events();
        if (events.inMemory()) {
            std::cerr << "tavo events: the event store is not usable (its error line above says why)\n";
            exitCode = EXIT_ERROR;
            return;
        }
        if (const int64_t dropped = events.dropped(); dropped > o->since) {
            std::cerr << "tavo events: the " << dropped
                      << " oldest events were dropped (the store keeps the newest "
                      << platform::EventStore::MAX_EVENTS << ")\n";
        }
        // One row at a time: the listing never holds the whole store.
        std::string line;
        const bool ok = events.forEach(o->since, o->limit, [&](const platform::StoredEvent& e) {
            if (o->json) {
                nlohmann::ordered_json row{{"seq", e.seq},
                                           {"time", formatTicks(e.timeTicks)},
                                           {"vendor", e.vendor},
                                           {"name", e.name},
                                           {"params", e.params}};
                line = row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            } else {
                line = std::to_string(e.seq) + "\t" + formatTicks(e.timeTicks) + "\t" + e.vendor + "\t" +
                       e.name + "\t" + e.params;
            }
            line.push_back('\n');
            std::fwrite(line.data(), 1, line.size(), stdout);
            return true;
        });
        std::fflush(stdout);
        exitCode = ok ? 0 : EXIT_ERROR;
    });
}

void registerText(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("text", "Print the localized text of ID");
    // The id lives in the command's callback, as long as the app that parses into it.
    auto id = std::make_shared<std::string>();
    cmd->add_option("ID", *id, "Text id")->required();
    addAssets(cmd, common);
    addLang(cmd, common);
    addDataDir(cmd, common);
    cmd->callback([&, id] {
        platform::StderrLog log;
        auto desktop = makeApp(common, log);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        std::cout << tavo::TAVOLocalization::getString(*id) << "\n";
        exitCode = 0;
    });
}

}  // namespace

void registerLint(CLI::App& app, CommonOptions& common, int& exitCode);      // LintCommand.cpp
void registerSimulate(CLI::App& app, CommonOptions& common, int& exitCode);  // SimulateCommand.cpp
void registerInspect(CLI::App& app, CommonOptions& common, int& exitCode);   // InspectCommand.cpp
void registerServe(CLI::App& app, CommonOptions& common, int& exitCode);     // ServeCommand.cpp
void registerRefresh(CLI::App& app, CommonOptions& common, int& exitCode);   // RefreshCommand.cpp

void registerCommands(CLI::App& app, CommonOptions& common, int& exitCode) {
    registerInit(app, common, exitCode);
    registerPrefs(app, common, exitCode);
    registerEvents(app, common, exitCode);
    registerText(app, common, exitCode);
    registerLint(app, common, exitCode);
    registerSimulate(app, common, exitCode);
    registerInspect(app, common, exitCode);
    registerServe(app, common, exitCode);
    registerRefresh(app, common, exitCode);
}

}  // namespace ringroll::tavo_cli
