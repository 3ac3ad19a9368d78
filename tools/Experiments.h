#pragma once
// An experiment of a configuration folder: ROOT/<package>/<channel>/experiments.json splits the devices
// that ask for that channel's configuration between variants, each with its own files.
//
//   {"name": "levelinterval",
//    "variants": [{"name": "every-1", "weight": 50, "gbcfg": "every-1/gbcfg.json"},
//                 {"name": "every-3", "weight": 50, "gbcfg": "every-3/gbcfg.json", "adcfg": "every-3/adcfg.json"}]}
//
// - "name" and each variant's "name": 1 to 60 of [A-Za-z0-9._-], not beginning with "."; variant names
//   differ. The variant's tag is "<experiment>/<variant>" ("levelinterval/every-3").
// - "weight": an integer of 0 to 1000000; the weights add up to more than 0. A variant of weight 0 gets
//   no device.
// - "gbcfg", "adcfg" (each optional): the variant's own file, a relative path under the experiment's
//   folder (no "..", no leading "/"). A variant without one answers the channel's own file.
// - No other key, at either level.
//
// A device is assigned by a stable hash of its id ("did") and the experiment's name, so it keeps its
// variant across requests and restarts of the server and of the device, for as long as the variants and
// their weights stay the same; another experiment name shuffles the devices afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConfigLint.h"

namespace ringroll {

struct ExperimentVariant {
    std::string name;
    int64_t weight = 0;
    std::string gbcfg, adcfg;  // relative paths, "" when the variant has none
};

struct Experiment {
    std::string name;
    std::vector<ExperimentVariant> variants;
    std::string tagOf(const ExperimentVariant& v) const { return name + "/" + v.name; }
    // The variant of a device.
    const ExperimentVariant& variantFor(std::string_view deviceId) const;
};

inline constexpr std::size_t EXPERIMENTS_MAX_BYTES = 64 * 1024;

// The experiment of an experiments.json text, or nothing when it breaks a rule above; every rule broken
// is a finding (errors: the server does not run the experiment).
std::optional<Experiment> parseExperiment(std::string_view text,
                                          std::vector<lint::Finding>* findings = nullptr);

// The 64-bit hash that assigns devices: FNV-1a over the experiment's name, a NUL and the device id, mixed
// by splitmix64's finaliser.
uint64_t assignmentHash(std::string_view experiment, std::string_view deviceId);

}  // namespace ringroll
