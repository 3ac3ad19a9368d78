#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "tavo/platform/Files.h"

namespace fs = std::filesystem;

namespace platform {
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

OptString readWholeFile(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = errnoText("cannot open", path);
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        if (error) *error = errnoText("cannot read", path);
        return std::nullopt;
    }
    return std::move(out).str();
}

bool writeFileAtomic(const fs::path& path, std::string_view bytes, std::string* error) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device rd;
    const fs::path temp = dir / ("." + path.filename().string() + ".tmp-" + std::to_string(rd()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

DesktopFiles::DesktopFiles(fs::path assetsDir, fs::path dataDir)
    : m_assetsDir(std::move(assetsDir)), m_dataDir(std::move(dataDir)) {
    std::error_code ec;
    fs::create_directories(m_dataDir, ec);
}

std::string DesktopFiles::packagedDataPath() const { return (m_assetsDir / "data").string(); }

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
    // Several files may share the stem ("string.txt", "string.bak"); pick one deterministically.
    std::sort(candidates.begin(), candidates.end());
    return readWholeFile(candidates.front());
}

}  // namespace platform
