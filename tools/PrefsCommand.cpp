// `tavo prefs list|get|set|del`: the preference store, read and edited as the SDK keeps it.

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/json/Json.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace ringroll::tavo_cli {
namespace {

// `prefs set --file` takes at most this many bytes: the largest values the SDK keeps are the stored
// configurations, and the JSON reader takes no more than this of them.
constexpr std::size_t MAX_VALUE_FILE_BYTES = platform::JsonLimits{}.maxBytes;

// The host of a preference command, or nothing when it cannot run: the host could not be built (openHost
// said why), or the store could not be opened as its file, which the open has already written as an error
// line. In memory there is nothing to show or keep: nothing after saying so. A read-only store is read as
// usual; its writes fail on their own.
std::unique_ptr<tavo::DesktopHost> openPrefs(const CommonOptions& common, platform::Log& log,
                                             const char* command) {
    // list and get only read: a damaged store is read as far as it reads and left as it is.
    const std::string_view name(command);
    const bool onlyReads = name == "list" || name == "get";
    auto desktop = openHost(common, log, "prefs", [onlyReads](tavo::DesktopHostOptions& options) {
        options.inspectStores = onlyReads;
    });
    if (!desktop || desktop->prefs().mode() != platform::StoreMode::Memory) return desktop;
    std::cerr << "tavo prefs " << command << ": the preference store is not usable ("
              << desktop->prefs().modeReason() << "); nothing was read or kept\n";
    return nullptr;
}

std::optional<int32_t> parseInt32(const std::string& text) {
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

struct PrefsOptions {
    std::string key, value, file;
    bool asInt = false;
};

}  // namespace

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
        auto desktop = openPrefs(common, log, "list");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        // One line per key: keys and values are written through escapeForListing.
        using platform::text::escapeForListing;
        for (const auto& e : desktop->prefs().entries()) {
            if (const auto* i = std::get_if<int32_t>(&e.value))
                std::cout << escapeForListing(e.key) << "\tint\t" << *i << "\n";
            else
                std::cout << escapeForListing(e.key) << "\tstring\t"
                          << escapeForListing(std::get<std::string>(e.value)) << "\n";
        }
        exitCode = 0;
    });

    auto* get = prefs->add_subcommand("get", "Print the value of KEY alone (exit code 1 when absent)");
    get->add_option("KEY", o->key, "Preference key")->required();
    get->callback([&, o] {
        platform::StderrLog log;
        auto desktop = openPrefs(common, log, "get");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        const auto value = desktop->prefs().find(o->key);
        if (!value) {
            exitCode = EXIT_NOT_FOUND;
            return;
        }
        if (const auto* i = std::get_if<int32_t>(&*value))
            std::cout << *i << "\n";
        else
            std::cout << std::get<std::string>(*value) << "\n";
        exitCode = 0;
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
        auto desktop = openPrefs(common, log, "set");
        if (!desktop) {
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
        auto desktop = openPrefs(common, log, "del");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        if (!desktop->prefs().find(o->key)) {
            exitCode = EXIT_NOT_FOUND;
            return;
        }
        exitCode = desktop->prefs().remove(o->key) ? 0 : EXIT_ERROR;
    });
}

}  // namespace ringroll::tavo_cli
