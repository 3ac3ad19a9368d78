// tavo lint: checks a configuration pair before it ships and prints one finding a line,
// "<file>:<line>:<column>: <severity>: <JSON path>: <message>", on stdout, with a one-line summary on stderr
// ("tavo lint: 1 error, 2 warnings, 1 note"). Columns count characters, not bytes.
//
// Without --gbcfg and --adcfg the packaged pair of the assets folder is checked; with one of them only that
// file is. Ad rules are compared with the placements only when both files are checked.
// The placements the game requires come from --placements NAME[:TYPE],... (none by default: a configuration
// of another game is not held to this game's placements); --placement NAME names the level-end placement
// (default "levelend_it"), which must be full-screen when it is there.
// Severities: error (the SDK refuses or skips it), warning (it works, surely not as meant), note (a
// documented default applies).
// Exit codes: 0 clean or notes only, 1 errors or warnings (notes too with --strict), 2 a file that cannot be
// read (the readable one is still checked) or a bad option.

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "ConfigLint.h"
#include "Experiments.h"
#include "RingrollPaths.h"
#include "TavoCommands.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/json/Json.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

constexpr int EXIT_FINDINGS = 1;
constexpr int EXIT_UNREADABLE = 2;

// The file's text, or nothing with the reason on stderr.
std::optional<std::string> readConfig(const std::string& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        std::cerr << "tavo lint: " << file << " is a folder, not a file\n";
        return std::nullopt;
    }
    std::string error;
    auto text = tavo::platform::readWholeFile(file, &error, tavo::platform::JsonLimits{}.maxBytes);
    if (!text) {
        std::cerr << "tavo lint: " << error << "\n";
        return std::nullopt;
    }
    return text;
}

std::string counted(std::size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// The closing line on stderr (the counts, or "clean") and the exit code for them.
int summarize(std::size_t errors, std::size_t warnings, std::size_t notes, bool unreadable, bool strict) {
    if (errors + warnings + notes > 0) {
        std::string summary;
        for (const auto& [n, name] : {std::pair{errors, "error"}, {warnings, "warning"}, {notes, "note"}})
            if (n > 0) summary += (summary.empty() ? "" : ", ") + counted(n, name);
        if (errors + warnings == 0 && !strict) summary += " (notes do not fail without --strict)";
        std::cerr << "tavo lint: " << summary << "\n";
    } else if (!unreadable) {
        std::cerr << "tavo lint: clean\n";
    }
    if (unreadable) return EXIT_UNREADABLE;
    return errors + warnings > 0 || (strict && notes > 0) ? EXIT_FINDINGS : 0;
}

int runLint(std::string gbcfg, std::string adcfg, const std::string& assetsDir,
            const std::vector<std::string>& required, const std::string& levelEnd, bool strict) {
    lint::Requirements requirements;
    requirements.levelEnd = levelEnd;
    for (const auto& text : required) {
        std::string error;
        const auto r = lint::parseRequiredPlacement(text, error);
        if (!r) {
            std::cerr << "tavo lint: --placements: " << error << "\n";
            return EXIT_UNREADABLE;
        }
        requirements.placements.push_back(*r);
    }
    if (gbcfg.empty() && adcfg.empty()) {
        std::string error;
        const auto assets =
            findAssets(assetsDir.empty() ? std::nullopt : std::optional<fs::path>(assetsDir), &error);
        if (!assets) {
            std::cerr << "tavo lint: " << error << "\n";
            return EXIT_UNREADABLE;
        }
        gbcfg = (*assets / "data" / "gbcfg.json").string();
        adcfg = (*assets / "data" / "adcfg.json").string();
    }

    bool unreadable = false;
    std::optional<std::string> adText, gbText;
    if (!adcfg.empty()) unreadable |= !(adText = readConfig(adcfg));
    if (!gbcfg.empty()) unreadable |= !(gbText = readConfig(gbcfg));

    std::size_t errors = 0, warnings = 0, notes = 0;
    auto print = [&](const std::string& file, const std::vector<lint::Finding>& findings) {
        for (const auto& f : findings) {
            std::cout << lint::formatFinding(file, f) << "\n";
            ++(f.severity == lint::Severity::Error     ? errors
               : f.severity == lint::Severity::Warning ? warnings
                                                       : notes);
        }
    };
    if (adText) print(adcfg, lint::checkAdConfig(*adText, requirements));
    if (gbText) {
        std::optional<std::set<std::string>> placements;
        if (adText) placements = lint::placementNames(*adText);
        print(gbcfg, lint::checkGameConfig(*gbText, placements ? &*placements : nullptr));
    }
    std::cout.flush();

    return summarize(errors, warnings, notes, unreadable, strict);
}

// `--experiments FILE`: the experiment's rules, then each variant's files (relative to FILE's folder) as
// configurations of their own.
int runLintExperiments(const std::string& file, const lint::Requirements& requirements, bool strict) {
    const auto text = readConfig(file);
    if (!text) return EXIT_UNREADABLE;
    std::size_t errors = 0, warnings = 0, notes = 0;
    auto print = [&](const std::string& name, const std::vector<lint::Finding>& findings) {
        for (const auto& f : findings) {
            std::cout << lint::formatFinding(name, f) << "\n";
            ++(f.severity == lint::Severity::Error     ? errors
               : f.severity == lint::Severity::Warning ? warnings
                                                       : notes);
        }
    };
    std::vector<lint::Finding> findings;
    const auto experiment = parseExperiment(*text, &findings);
    print(file, findings);
    bool unreadable = false;
    if (experiment) {
        const fs::path folder = fs::path(file).parent_path();
        std::size_t i = 0;
        for (const auto& v : experiment->variants) {
            const std::string at = "$.variants[" + std::to_string(i++) + "]";
            for (const auto& [key, rel, game] :
                 {std::tuple{"gbcfg", &v.gbcfg, true}, {"adcfg", &v.adcfg, false}}) {
                if (rel->empty()) continue;
                const std::string path = (folder / *rel).string();
                std::error_code ec;
                if (!fs::is_regular_file(path, ec)) {
                    print(file, {{at + "." + key,
                                  "\"" + *rel + "\" is not a file beside " + file +
                                      ": the variant's devices would get the channel's own",
                                  lint::Severity::Error, 0, 0}});
                    continue;
                }
                const auto body = readConfig(path);
                if (!body) {
                    unreadable = true;
                    continue;
                }
                print(path, game ? lint::checkGameConfig(*body) : lint::checkAdConfig(*body, requirements));
                if (game && tavo::platform::parseJsonObject(*body) &&
                    tavo::platform::parseJsonObject(*body)->contains("experiment"))
                    print(path,
                          {{"$.experiment",
                            "is replaced by the variant's tag \"" + experiment->tagOf(v) + "\" when served",
                            lint::Severity::Note, 0, 0}});
            }
        }
    }
    return summarize(errors, warnings, notes, unreadable, strict);
}

struct LintOptions {
    std::string gbcfg, adcfg, experiments;
    std::vector<std::string> placements;
    std::string placement = "levelend_it";
    bool strict = false;
};

}  // namespace

void registerLint(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("lint", "Check a configuration pair and print one finding a line");
    cmd->footer(
        "Each line is \"<file>:<line>:<column>: <severity>: <JSON path>: <message>\" (columns in "
        "characters).\n"
        "Severities: error (the SDK refuses or skips it), warning (it works, but surely not as meant), note\n"
        "(a documented default applies). Without --gbcfg and --adcfg the packaged pair is checked.\n"
        "--placements levelend_it:Interstitial,banner_position:Banner requires those places (none by "
        "default).\n"
        "Exit code 0 clean or notes only, 1 errors or warnings (or notes with --strict), 2 a file that "
        "cannot\n"
        "be read or a bad option.");
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<LintOptions>();
    cmd->add_option("--gbcfg", o->gbcfg, "Game configuration to check (gbcfg.json)");
    cmd->add_option("--adcfg", o->adcfg, "Ad configuration to check (adcfg.json)");
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder whose pair is checked by default");
    cmd->add_option("--placements", o->placements,
                    "Placements the game requires, comma-separated, each NAME or NAME:TYPE (default: none)")
        ->delimiter(',');
    cmd->add_option("--placement", o->placement, "The level-end placement; must be full-screen when present")
        ->capture_default_str();
    cmd->add_flag("--strict", o->strict, "Notes fail too (exit code 1)");
    cmd->add_option("--experiments", o->experiments,
                    "An experiments.json to check (names, weights, files), with each variant's files");
    cmd->callback([o, &common, &exitCode] {
        if (!o->experiments.empty()) {
            lint::Requirements requirements;
            requirements.levelEnd = o->placement;
            exitCode = runLintExperiments(o->experiments, requirements, o->strict);
            return;
        }
        exitCode = runLint(o->gbcfg, o->adcfg, common.assetsDir, o->placements, o->placement, o->strict);
    });
}

}  // namespace ringroll::tavo_cli
