// `tavo prefs list|get|set|del`: the preference store, read and edited as the SDK keeps it.
//
// `set` keeps a key's type: a key that holds an integer takes only a 32-bit integer, one that holds a string
// takes any text; an absent key is of the type its user reads it as ("Level", "appruncount",
// "last_show_index_..." and "advertparam_..._levelinterval" are integers), else a string. --int and
// --string choose the type outright. `list` and `get` only read: a missing data folder is an error, and
// none is created.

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
constexpr std::size_t MAX_VALUE_FILE_BYTES = tavo::platform::JsonLimits{}.maxBytes;

// The host of a preference command, or nothing when it cannot run: the host could not be built (openHost
// said why), or the store could not be opened as its file, which the open has already written as an error
// line. In memory there is nothing to show or keep: nothing after saying so. A read-only store is read as
// usual; its writes fail on their own.
std::unique_ptr<tavo::DesktopHost> openPrefs(const CommonOptions& common, tavo::platform::Log& log,
                                             const char* command, DataUse use = DataUse::Write) {
    // A command that only reads opens the store only to read: a damaged one is read as far as it reads and
    // left as it is.
    auto desktop = openHost(
        common, log, std::string("prefs ") + command,
        [use](tavo::DesktopHostOptions& options) { options.inspectStores = use == DataUse::ReadOnly; }, use);
    if (!desktop || desktop->prefs().mode() != tavo::platform::StoreMode::Memory) return desktop;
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

// Whether the game or the SDK reads an (absent) key as an integer.
bool isIntegerKey(const std::string& key) {
    const std::string interval = "_levelinterval";
    return key == "Level" || key == "appruncount" || key.starts_with("last_show_index_") ||
           (key.starts_with("advertparam_") && key.size() > interval.size() + 12 && key.ends_with(interval));
}

struct PrefsOptions {
    std::string key, value, file;
    bool asInt = false;
    bool asString = false;
};

}  // namespace

void registerPrefs(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* prefs = app.add_subcommand("prefs", "Inspect and edit the preference store");
    prefs->require_subcommand(1);
    prefs->fallthrough();
    prefs->add_option("--data-dir", common.dataDir,
                      "Persistent data folder (set and del create it when missing; list and get need it)");

    // The options live in the commands' callbacks, as long as the app that parses into them.
    auto o = std::make_shared<PrefsOptions>();

    auto* list = prefs->add_subcommand("list", "List every key with its type and value");
    list->callback([&] {
        tavo::platform::StderrLog log;
        auto desktop = openPrefs(common, log, "list", DataUse::ReadOnly);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        // One line per key: keys and values are written through escapeForListing.
        using tavo::platform::text::escapeForListing;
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
        tavo::platform::StderrLog log;
        auto desktop = openPrefs(common, log, "get", DataUse::ReadOnly);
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

    auto* set = prefs->add_subcommand(
        "set", "Set KEY to VALUE, keeping the key's type (an integer key takes only an integer)");
    set->add_option("KEY", o->key, "Preference key")->required();
    auto* valueOpt = set->add_option("VALUE", o->value, "The value");
    auto* fileOpt = set->add_option("--file", o->file, "Take the value from this file, byte for byte")
                        ->check(CLI::ExistingFile);
    valueOpt->excludes(fileOpt);
    auto* intFlag = set->add_flag("--int", o->asInt, "Store the value as a 32-bit integer");
    set->add_flag("--string", o->asString, "Store the value as a string, whatever the key held")
        ->excludes(intFlag);
    set->footer(
        "Without --int or --string the key keeps its type: one that holds an integer takes only a 32-bit\n"
        "integer; an absent key is an integer when the game or the SDK reads it so (Level, appruncount,\n"
        "last_show_index_..., advertparam_..._levelinterval), else a string.");
    set->callback([&, o, valueOpt, fileOpt] {
        if (valueOpt->count() == 0 && fileOpt->count() == 0) {
            std::cerr << "tavo prefs set: give VALUE or --file F\n";
            exitCode = EXIT_ERROR;
            return;
        }
        std::string text = o->value;
        if (fileOpt->count() > 0) {
            std::string error;
            auto bytes = tavo::platform::readWholeFile(o->file, &error, MAX_VALUE_FILE_BYTES);
            if (!bytes) {
                std::cerr << "tavo prefs set: " << error << "\n";
                exitCode = EXIT_ERROR;
                return;
            }
            text = std::move(*bytes);
        }
        if (o->asInt && !parseInt32(text)) {
            std::cerr << "tavo prefs set: \"" << tavo::platform::text::escapeForListing(text.substr(0, 64))
                      << (text.size() > 64 ? "..." : "") << "\" is not a 32-bit integer\n";
            exitCode = EXIT_ERROR;
            return;
        }
        tavo::platform::StderrLog log;
        auto desktop = openPrefs(common, log, "set");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        // The type: chosen outright, else the type the key holds, else the type its reader expects.
        bool asInt = o->asInt;
        std::optional<bool> heldInt;  // whether the key holds an integer; nothing when it is absent
        if (!o->asInt && !o->asString) {
            if (const auto held = desktop->prefs().find(o->key))
                heldInt = std::holds_alternative<int32_t>(*held);
            asInt = heldInt.value_or(isIntegerKey(o->key));
        }
        std::optional<int32_t> number;
        if (asInt) {
            number = parseInt32(text);
            if (!number) {
                using tavo::platform::text::escapeForListing;
                std::cerr << "tavo prefs set: \"" << escapeForListing(text.substr(0, 64))
                          << (text.size() > 64 ? "..." : "") << "\" is not a 32-bit integer";
                if (!o->asInt)
                    std::cerr << ", and \"" << escapeForListing(o->key) << "\" "
                              << (heldInt ? "holds" : "is read as") << " an integer"
                              << " (--int stores an integer, --string a string instead)";
                std::cerr << "\n";
                exitCode = EXIT_ERROR;
                return;
            }
        }
        const bool ok =
            number ? desktop->prefs().setInt(o->key, *number) : desktop->prefs().setString(o->key, text);
        exitCode = ok ? 0 : EXIT_ERROR;
    });

    auto* del = prefs->add_subcommand("del", "Delete KEY (exit code 1 when absent)");
    del->add_option("KEY", o->key, "Preference key")->required();
    del->callback([&, o] {
        tavo::platform::StderrLog log;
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
