#include "web/StoreFiles.h"

#include "tavo/platform/Text.h"

namespace fs = std::filesystem;

namespace ringroll::web {
namespace {

const char* kindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::symlink:
            return "a link";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device";
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

}  // namespace

std::vector<std::string> moveAsideNonFiles(const fs::path& dir, const std::vector<std::string>& names,
                                           const std::string& stamp) {
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        const fs::path path = dir / name;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular)
            continue;
        const std::string shown = tavo::platform::text::escapeControls(path.string());
        fs::path aside = dir / (name + ".unusable-" + stamp);
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
            aside = dir / (name + ".unusable-" + stamp + "-" + std::to_string(n));
        fs::rename(path, aside, ec);
        if (ec) {
            lines.push_back("storage: " + shown + " is " + kindOf(status.type()) +
                            " and could not be moved aside (" + ec.message() + ")");
            continue;
        }
        lines.push_back("storage: " + shown + " is " + kindOf(status.type()) + "; moved it aside to " +
                        tavo::platform::text::escapeControls(aside.string()) + " and started a fresh store");
    }
    return lines;
}

}  // namespace ringroll::web
