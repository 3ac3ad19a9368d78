#pragma once
// Application files: the packaged data directory (configuration files shipped with the application),
// built-in text resources found by path without extension, and the persistent data folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavo/platform/Log.h"
#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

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

// The default cap of `readWholeFile`: callers with a reader of their own pass that reader's limit.
inline constexpr std::size_t MAX_READ_BYTES = 16 * 1024 * 1024;

// Whole-file read: the file's bytes, or null (with `error` set when given) when it cannot be read. Only a
// regular file (or a link to one) is read: a folder, FIFO, socket or device is refused at once, without
// waiting or reading. A file of more than `maxBytes` bytes is refused, and reading stops one byte past the
// limit even when the file grows meanwhile.
OptString readWholeFile(const std::filesystem::path& path, std::string* error = nullptr,
                        std::size_t maxBytes = MAX_READ_BYTES);

// Whole-file write that is atomic: the bytes go to a temporary file beside the target, which is flushed to
// disk and renamed over the target. On failure the target is untouched, the temporary file is removed,
// `error` says why and the answer is false. The file is made with `mode` (less the process's umask).
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     unsigned mode = 0644);

// Files on the desktop: assets from a folder holding "data/" and "resources/".
//
// A resource "a/b" is the file "resources/a/b.txt"; without one, the only file of that stem ("b.json",
// "b"). Several candidates and no ".txt" among them is an error line (when a log is given) and no text.
// A leading UTF-8 byte order mark is dropped; a resource larger than MAX_RESOURCE_BYTES is refused.
class DesktopFiles : public Files {
  public:
    static constexpr std::size_t MAX_RESOURCE_BYTES = 4 * 1024 * 1024;
    DesktopFiles(std::filesystem::path assetsDir, std::filesystem::path dataDir, Log* log = nullptr);
    std::string packagedDataPath() const override;
    OptString readResource(std::string_view path) const override;
    std::filesystem::path dataDir() const override { return m_dataDir; }

  private:
    std::filesystem::path m_assetsDir;
    std::filesystem::path m_dataDir;
    Log* m_log;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
