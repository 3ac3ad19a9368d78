#include "ToolHost.h"

#include <iostream>

#include "RingrollPaths.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {

std::unique_ptr<tavo::DesktopHost> openHost(const CommonOptions& common, platform::Log& log,
                                            const std::string& command,
                                            const std::function<void(tavo::DesktopHostOptions&)>& adjust) {
    const std::string prefix = command.empty() ? "tavo: " : "tavo " + command + ": ";
    std::string error;
    const auto assets = findAssets(
        common.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(common.assetsDir), &error);
    if (!assets) {
        std::cerr << prefix << error << "\n";
        return nullptr;
    }
    tavo::DesktopHostOptions options =
        hostOptions(*assets, common.dataDir.empty() ? defaultDataDir() : fs::path(common.dataDir));
    options.language = parseLanguage(common.lang);
    options.log = &log;
    if (adjust) adjust(options);
    try {
        return std::make_unique<tavo::DesktopHost>(std::move(options));
    } catch (const std::exception& e) {
        std::cerr << prefix << e.what() << "\n";
        return nullptr;
    }
}

}  // namespace ringroll::tavo_cli
