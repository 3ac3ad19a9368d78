#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "tavo/platform/Files.h"

namespace fs = std::filesystem;

namespace tavo::platform {
namespace {

std::string errnoText(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

OptString readWholeFile(const fs::path& path, std::string* error, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (error) *error = errnoText("cannot open", path);
        return std::nullopt;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        if (error) *error = errnoText("cannot read", path);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error) *error = "cannot read " + path.string() + ": not a regular file";
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        if (error)
            *error = "cannot read " + path.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return tooLarge();
    // The size may change while we read: never take more than one byte past the limit.
    std::string out;
    out.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (out.size() > maxBytes) return tooLarge();
            out.resize(std::min(maxBytes + 1, out.size() * 2));
        }
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoText("cannot read", path);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > maxBytes) return tooLarge();
    out.resize(have);
    return out;
}

bool writeFileAtomic(const fs::path& path, std::string_view bytes, std::string* error, unsigned mode) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device rd;
    std::string name = ".";  // built piece by piece: "." + std::string draws g++ 12's -Wrestrict at -O2
    name += path.filename().string();
    name += ".tmp-";
    name += std::to_string(rd());
    const fs::path temp = dir / name;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (error) *error = errnoText("cannot create", temp);
        return false;
    }
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok && error) *error = errnoText("cannot write", temp);
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = errnoText("cannot close", temp);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        if (error) *error = errnoText("cannot rename onto", path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

DesktopFiles::DesktopFiles(fs::path assetsDir, fs::path dataDir, Log* log)
    : m_assetsDir(std::move(assetsDir)), m_dataDir(std::move(dataDir)), m_log(log) {
    std::error_code ec;
    fs::create_directories(m_dataDir, ec);
}

std::string DesktopFiles::packagedDataPath() const {
    return (m_assetsDir / "data").string();
}

OptString DesktopFiles::readResource(std::string_view path) const {
    const fs::path wanted = m_assetsDir / "resources" / fs::path(path);
    const fs::path dir = wanted.parent_path();
    const std::string stem = wanted.filename().string();
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path& p = entry.path();
        if (p.filename() == stem || p.stem() == stem) candidates.push_back(p);
    }
    if (candidates.empty()) return std::nullopt;
    // Several files may share the stem: "string.txt" is the resource, whatever lies beside it ("string.bak");
    // without one, two or more candidates are refused rather than one picked by chance.
    const auto txt = std::find_if(candidates.begin(), candidates.end(),
                                  [](const fs::path& p) { return p.extension() == ".txt"; });
    fs::path chosen;
    if (txt != candidates.end()) {
        chosen = *txt;
    } else if (candidates.size() == 1) {
        chosen = candidates.front();
    } else {
        std::sort(candidates.begin(), candidates.end());
        std::string names;
        for (const auto& p : candidates) names += (names.empty() ? "" : ", ") + p.filename().string();
        if (m_log)
            m_log->write(LogSeverity::Error, "resource " + std::string(path) + " is ambiguous in " +
                                                 dir.string() + " (" + names + "); name the one to use " +
                                                 stem + ".txt");
        return std::nullopt;
    }
    std::string error;
    OptString text = readWholeFile(chosen, &error, MAX_RESOURCE_BYTES);
    if (!text) {
        if (m_log) m_log->write(LogSeverity::Error, "resource " + std::string(path) + ": " + error);
        return std::nullopt;
    }
    // A UTF-8 byte order mark is not part of the text.
    if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
    return text;
}

}  // namespace tavo::platform
