#pragma once
// Application files: the packaged data directory (configuration files shipped with the application),
// built-in text resources found by path without extension, and the persistent data folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "tavo/platform/OptString.h"

namespace platform {

class Files {
public:
    virtual ~Files() = default;
    // Directory of the packaged data files ("gbcfg.json", "adcfg.json").
    virtual std::string packagedDataPath() const = 0;
    // The text of the built-in resource whose path, without extension, is `path`
    // ("localizations/string" finds "localizations/string.txt"); null when there is none.
    virtual OptString readResource(std::string_view path) const = 0;
    // The application's persistent data folder; exists once the Files object is built.
    virtual std::filesystem::path dataDir() const = 0;
};

// Whole-file read: the file's bytes, or null (with `error` set when given) when it cannot be read.
OptString readWholeFile(const std::filesystem::path& path, std::string* error = nullptr);

// Whole-file write that is atomic: the bytes go to a temporary file beside the target, which is flushed to
// disk and renamed over the target. On failure the target is untouched, the temporary file is removed,
// `error` says why and the answer is false.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// Files on the desktop: assets from a folder holding "data/" and "resources/".
class DesktopFiles : public Files {
public:
    DesktopFiles(std::filesystem::path assetsDir, std::filesystem::path dataDir);
    std::string packagedDataPath() const override;
    OptString readResource(std::string_view path) const override;
    std::filesystem::path dataDir() const override { return m_dataDir; }

private:
    std::filesystem::path m_assetsDir;
    std::filesystem::path m_dataDir;
};

}  // namespace platform
