#pragma once
// The experiments `tavo serve` runs (Experiments.h): which variant a device asking for a configuration is
// in, which files that variant answers, and the game configuration marked with the variant's tag.
//
// - The experiment of a request is ROOT/<package>/<channel>/experiments.json, else (as for the files)
//   ROOT/<package>/default/experiments.json. A request without exactly one "did" runs none.
// - The variant's "gbcfg"/"adcfg" is answered in place of the channel's file; a variant without one, or
//   whose file is missing, answers the channel's own (found as without an experiment).
// - Every game configuration answered under an experiment carries "experiment": "<experiment>/<variant>"
//   (the key replaced where the file has one, else added at the end), so the device's stored copy keeps
//   its tag and its delivered events carry it. Ad configurations are answered as they are.
// - experiments.json is read again when it changes (its identity and times, as the configuration files);
//   each load logs "loaded <file> (experiment <name>, <n> variants)"; a file that breaks a rule logs a
//   warning per finding and runs no experiment. It must be a regular file under the root.
//
// Thread-safe.

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "Experiments.h"

namespace ringroll {

struct ExperimentChoice {
    std::string tag;
    std::string gbcfg, adcfg;  // the variant's files as paths under the root, "" for the channel's own
};

class ExperimentAnswers {
  public:
    // `rootPrefix`: the canonical root with a trailing "/".
    ExperimentAnswers(std::string rootPrefix, std::function<void(std::string)> log);

    std::optional<ExperimentChoice> choose(const std::string& packageDir, const std::string& channel,
                                           std::string_view deviceId);
    // `body` (a game configuration) with the tag; the body as it is when it is not a JSON object.
    std::shared_ptr<const std::string> mark(const std::shared_ptr<const std::string>& body,
                                            const std::string& tag);

  private:
    struct Loaded {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{}, ctime{};
        std::optional<Experiment> experiment;
    };
    const Loaded* load(const std::string& path);  // under m_mutex (unique)

    std::string m_rootPrefix;
    std::function<void(std::string)> m_log;
    std::shared_mutex m_mutex;
    std::map<std::string, Loaded> m_files;
    std::map<std::pair<const std::string*, std::string>,
             std::pair<std::shared_ptr<const std::string>, std::shared_ptr<const std::string>>>
        m_marked;  // (body, tag) -> (body, marked body): the body kept so its address is not reused
};

}  // namespace ringroll
