#include "ExperimentAnswers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "tavo/platform/json/Json.h"

namespace fs = std::filesystem;

namespace ringroll {
namespace {

constexpr std::size_t MARKED_KEPT = 256;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

ExperimentAnswers::ExperimentAnswers(std::string rootPrefix, std::function<void(std::string)> log)
    : m_rootPrefix(std::move(rootPrefix)), m_log(std::move(log)) {}

const ExperimentAnswers::Loaded* ExperimentAnswers::load(const std::string& path) {
    const std::string name = path.substr(m_rootPrefix.size());
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        m_files.erase(path);
        return nullptr;
    }
    if (auto it = m_files.find(path); it != m_files.end()) {
        const Loaded& l = it->second;
        if (l.dev == st.st_dev && l.ino == st.st_ino && l.size == st.st_size &&
            sameTime(l.mtime, st.st_mtim) && sameTime(l.ctime, st.st_ctim))
            return &l;
    }
    Loaded loaded{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, std::nullopt};
    std::error_code ec;
    const std::string real = fs::canonical(path, ec).string();
    if (ec || real.compare(0, m_rootPrefix.size(), m_rootPrefix) != 0 || !S_ISREG(st.st_mode)) {
        m_log("warning: refused " + name + ": not a regular file under the root; no experiment runs");
        return &(m_files[path] = loaded);
    }
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_log("warning: cannot open " + name + ": " + std::strerror(errno) + "; no experiment runs");
        return &(m_files[path] = loaded);
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > EXPERIMENTS_MAX_BYTES) break;
    }
    ::close(fd);
    std::vector<lint::Finding> findings;
    loaded.experiment = parseExperiment(text, &findings);
    if (loaded.experiment)
        m_log("loaded " + name + " (experiment " + loaded.experiment->name + ", " +
              std::to_string(loaded.experiment->variants.size()) + " variants)");
    for (const auto& f : findings) m_log("warning: " + lint::formatFinding(name, f));
    if (!loaded.experiment) m_log("warning: " + name + " breaks the rules above; no experiment runs");
    return &(m_files[path] = std::move(loaded));
}

std::optional<ExperimentChoice> ExperimentAnswers::choose(const std::string& packageDir,
                                                          const std::string& channel,
                                                          std::string_view deviceId) {
    if (deviceId.empty()) return std::nullopt;
    std::vector<std::string> candidates;
    if (!channel.empty() && channel != "default") candidates.push_back(packageDir + channel + "/");
    candidates.push_back(packageDir + "default/");
    // Most folders run no experiment: that is told by a stat() each, without the lock every loop shares.
    const bool any = std::any_of(candidates.begin(), candidates.end(), [](const std::string& folder) {
        struct stat st {};
        return ::stat((folder + "experiments.json").c_str(), &st) == 0;
    });
    if (!any) return std::nullopt;
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    for (const std::string& folder : candidates) {
        const Loaded* l = load(folder + "experiments.json");
        if (!l) continue;  // none here: the next folder's
        if (!l->experiment) return std::nullopt;
        const Experiment& e = *l->experiment;
        const ExperimentVariant& v = e.variantFor(deviceId);
        ExperimentChoice choice;
        choice.tag = e.tagOf(v);
        if (!v.gbcfg.empty()) choice.gbcfg = folder + v.gbcfg;
        if (!v.adcfg.empty()) choice.adcfg = folder + v.adcfg;
        return choice;
    }
    return std::nullopt;
}

std::shared_ptr<const std::string> ExperimentAnswers::mark(const std::shared_ptr<const std::string>& body,
                                                           const std::string& tag) {
    const auto key = std::make_pair(body.get(), tag);
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (auto it = m_marked.find(key); it != m_marked.end()) return it->second.second;
    }
    std::shared_ptr<const std::string> marked = body;
    // Checked within the JSON reader's limits first, so that what is parsed below is bounded.
    if (tavo::platform::parseJsonObject(*body)) {
        auto json = nlohmann::ordered_json::parse(*body, nullptr, false);
        if (json.is_object()) {
            json["experiment"] = tag;
            marked = std::make_shared<const std::string>(
                json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
        }
    }
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    if (m_marked.size() >= MARKED_KEPT) m_marked.clear();
    m_marked[key] = {body, marked};
    return marked;
}

}  // namespace ringroll
