#pragma once
// Checks of a configuration pair before it ships: the ad configuration (adcfg.json) and the game
// configuration (gbcfg.json). Each check names the JSON path of the value it concerns and says what the SDK
// will do with it, so a person can fix the file without reading the SDK.
//
// Paths: "$" is the whole document; keys follow with "." ("placeList[2].adList[0].source"); a key that is not
// a plain identifier is written as ["key"] with JSON escapes.
//
// Each finding has a severity, as a compiler's diagnostics do:
// - error: the SDK refuses the configuration, or skips the entry (a vendor, a place, an ad) or gives it no
//   controller;
// - warning: the SDK takes it, but surely not as meant (a key it does not read, a text that gives the default
//   by accident, a negative count, an ad kept longer than its network keeps it);
// - note: a documented default applies (a TopOn banner without "bannerPosition" goes to the bottom).
// A finding also has the line and column (1-based, the column in characters, not bytes) of the key or value
// it concerns, or of the object that lacks a key.
//
// What is found in the ad configuration:
// - a text that is not JSON, not an object, or over the reader's size and nesting limits;
// - a key written twice in one object (the reader keeps the last one), every repetition with its line;
// - required keys missing or of the wrong JSON kind ("vendorList", "placeList"; a vendor's "name" and
//   "appid"; a place's "name", "launchTime", "show"; an ad's "source", "adid", "loadSecond", "showTimes"),
//   optional keys of the wrong kind ("notinit", "type", "playModel", "adList", "bannerPosition"), and
//   integers beyond 32 bits;
// - a key the SDK does not read that is a known key in another letter case ("playmodel") or close to one
//   ("adLst"): "did you mean", by edit distance;
// - "type", "playModel" and a TopOn banner's "bannerPosition" texts that give the default only by accident
//   (a case slip such as "rotate", or an unknown word);
// - negative "launchTime", "loadSecond" and "showTimes" (they count as 0);
// - on a full-screen ad, a "loadSecond" of 0 (never expires in the SDK) or longer than its network keeps a
//   loaded ad (`tavo::platform::ADMOB_AD_LIFETIME_SECONDS` and the others): the SDK then shows an ad the network
//   has already dropped, and the show fails;
// - vendors: names that are not one of the three networks, the same network listed twice, a TopOn app id
//   that is not "appid|appkey";
// - ads whose "source" is not in "vendorList" or is listed there without an "appid", or names a network that
//   has no ad controllers; ads on a splash placement (they get no controller);
// - two places with one name; a place without "adList";
// - the placements the game requires (`Requirements::placements`, none unless the caller names them) missing
//   or of another type than required; the level-end placement (`Requirements::levelEnd`, "levelend_it"
//   unless told otherwise) of a type that is not full-screen (Interstitial or FullVideo) when it is there;
//   a required or level-end placement with an empty "adList" (it never shows anything).
// In the game configuration:
// - a text that is not JSON or not an object; keys written twice;
// - "debug" and "uselocal" that are not booleans, "appname", "appdesc", "channel", "base_application_id"
//   that are not strings; keys close to those ("chanel", "app_name"): "did you mean";
// - ad-rule values ("advertparam..." keys) that are not decimal integers, read exactly as the level rules
//   read them, or that are negative; keys that begin with "advertparam" but name no rule (with the rule
//   meant when the suffix is close to one), or differ from it only in letter case;
// - when the ad configuration is given too: ad rules for a placement it does not have.
//
// Pure functions of the texts: no log, no service, no file; safe to call for every configuration a server
// loads.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ringroll::lint {

enum class Severity { Error, Warning, Note };

// "error", "warning", "note".
const char* severityText(Severity severity);

struct Finding {
    std::string path;     // JSON path of the value concerned
    std::string message;  // what is wrong and what the SDK makes of it
    Severity severity = Severity::Warning;
    int line = 0;    // 1-based; 0 when the text has no such place
    int column = 0;  // 1-based, in characters
    bool operator==(const Finding&) const = default;
};

// What a game asks of its ad configuration.
struct RequiredPlacement {
    std::string name;
    std::string type;  // "Banner", "Interstitial", ...; "" for any type
};
struct Requirements {
    std::vector<RequiredPlacement> placements;  // must be there
    std::string levelEnd = "levelend_it";       // when there, must be full-screen; "" for none
};

// Parses "name" or "name:Type" (Type one of the five "type" texts); nothing with `error` set otherwise.
std::optional<RequiredPlacement> parseRequiredPlacement(std::string_view text, std::string& error);

// Findings of an ad configuration text, in document order (the whole-file checks last).
std::vector<Finding> checkAdConfig(std::string_view text, const Requirements& requirements = {});

// The placement names an ad configuration text defines (empty when it has none or cannot be read).
std::set<std::string> placementNames(std::string_view adConfigText);

// Findings of a game configuration text, in document order. With `placements` given (the names of the ad
// configuration it ships with), ad rules for other placements are findings too.
std::vector<Finding> checkGameConfig(std::string_view text,
                                     const std::set<std::string>* placements = nullptr);

// The finding by which the SDK refuses a configuration text as a whole, or nothing when it takes it: a game
// configuration that is not a JSON object; an ad configuration that is not one, or has no "vendorList" or
// no "placeList" array. It is one of the findings the check of the same text gives.
enum class ConfigKind { Game, Ad };
std::optional<Finding> refusal(std::string_view text, ConfigKind kind);

// Why the placement `name` is not among those an ad configuration text registers ("no place named ...",
// "... is only at placeList[2], which is skipped"), or nothing when it is (or the text is refused).
std::optional<Finding> missingPlacement(std::string_view adConfigText, const std::string& name);

// One line of output: "<file>:<line>:<column>: <severity>: <path>: <message>" ("<file>: <severity>: ..."
// when the finding has no line).
std::string formatFinding(std::string_view file, const Finding& finding);

}  // namespace ringroll::lint
