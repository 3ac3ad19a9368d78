#pragma once
// The desktop host of a tavo command: the application id (--app-id, else the assets' own
// "base_application_id", else this game's) and this game's version, the assets found as the game finds them
// (or --assets), the data folder (--data-dir, else the application's), the --lang override. Prints why on
// stderr ("tavo <command>: ...") and answers null when the host cannot be built.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TavoCommands.h"
#include "tavo/desktop.h"
#include "tavo/platform/Log.h"

namespace ringroll::tavo_cli {

// How a command uses the data folder: one that only reads never creates it.
enum class DataUse { Write, ReadOnly };

// `adjust`, when given, changes the options before the host is built (a clock, the sandbox settings). With
// DataUse::ReadOnly a missing data folder is an error ("no data folder at X"), and nothing is created.
std::unique_ptr<tavo::DesktopHost> openHost(const CommonOptions& common, tavo::platform::Log& log,
                                            const std::string& command,
                                            const std::function<void(tavo::DesktopHostOptions&)>& adjust = {},
                                            DataUse use = DataUse::Write);

// The application id a command runs as: --app-id, else the "base_application_id" of the assets' packaged
// game configuration, else this game's. Nothing, with `why` set, for an id that is not one.
std::optional<std::string> applicationIdOf(const CommonOptions& common, const std::filesystem::path& assets,
                                           std::string* why);

// The data folder a command uses: --data-dir, else this game's folder for this game's id, else the host's
// default for the id.
std::filesystem::path dataDirOf(const CommonOptions& common, const std::string& applicationId);

// Hands every line on to another log and shows it to `watch` first: how a command learns what the SDK said.
class WatchedLog : public tavo::platform::Log {
  public:
    WatchedLog(tavo::platform::Log& to, std::function<void(std::string_view)> watch)
        : m_to(to), m_watch(std::move(watch)) {}
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        m_watch(line);
        m_to.write(severity, line);
    }
    void flush() override { m_to.flush(); }

  private:
    tavo::platform::Log& m_to;
    std::function<void(std::string_view)> m_watch;
};

// A temporary folder, removed with what it holds when this goes.
class TemporaryFolder {
  public:
    // Nothing, with `why` set, when it cannot be made.
    static std::unique_ptr<TemporaryFolder> make(const std::string& prefix, std::string* why);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    explicit TemporaryFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace ringroll::tavo_cli
