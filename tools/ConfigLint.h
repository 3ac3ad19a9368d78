#pragma once
// Checks of a configuration pair before it ships: the ad configuration (adcfg.json) and the game
// configuration (gbcfg.json). Each check names the JSON path of the value it concerns and says what the SDK
// will do with it, so a person can fix the file without reading the SDK.
//
// Paths: "$" is the whole document; keys follow with "." ("placeList[2].adList[0].source"); a key that is not
// a plain identifier is written as ["key"] with JSON escapes.
//
// What is found in the ad configuration:
// - a text that is not JSON, not an object, or over the reader's size and nesting limits;
// - required keys missing or of the wrong JSON kind ("vendorList", "placeList"; a vendor's "name" and
//   "appid"; a place's "name", "launchTime", "show"; an ad's "source", "adid", "loadSecond", "showTimes"),
//   optional keys of the wrong kind ("notinit", "type", "playModel", "adList", "bannerPosition"), and
//   integers beyond 32 bits;
// - a known key spelt in another letter case ("playmodel"): the SDK does not read it;
// - "type", "playModel" and a TopOn banner's "bannerPosition" texts that give the default only by accident
//   (a case slip such as "rotate", or an unknown word);
// - vendors: names that are not one of the three networks, the same network listed twice, a TopOn app id
//   that is not "appid|appkey";
// - ads whose "source" is not in "vendorList" or is listed there without an "appid", or names a network that
//   has no ad controllers; ads on a splash placement (they get no controller);
// - two places with one name; a place without "adList";
// - the placements the game requires (`Requirements::placements`, none unless the caller names them) missing
//   or of another type than required; the level-end placement (`Requirements::levelEnd`, "levelend_it"
//   unless told otherwise) of a type that is not full-screen (Interstitial or FullVideo) when it is there.
// In the game configuration:
// - a text that is not JSON or not an object;
// - "debug" and "uselocal" that are not booleans, "appname", "appdesc", "channel" that are not strings;
// - ad-rule values ("advertparam..." keys) that are not decimal integers, read exactly as the level rules
// read
//   them; keys that begin with "advertparam" but name no rule, or differ from it only in letter case;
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

struct Finding {
    std::string path;     // JSON path of the value concerned
    std::string message;  // what is wrong and what the SDK makes of it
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

// One line of output: "<file>: <path>: <message>".
std::string formatFinding(std::string_view file, const Finding& finding);

}  // namespace ringroll::lint
