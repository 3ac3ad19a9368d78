#include "ToolHost.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>

#include "RingrollPaths.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/json/Json.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

bool isApplicationId(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    for (const char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

std::optional<std::string> applicationIdOf(const CommonOptions& common, const fs::path& assets,
                                           std::string* why) {
    if (!common.appId.empty()) {
        if (isApplicationId(common.appId)) return common.appId;
        if (why != nullptr)
            *why = "--app-id \"" + common.appId +
                   "\" is not an application id (letters, digits, '.', '_' and '-', as com.example.game)";
        return std::nullopt;
    }
    const auto text = tavo::platform::readWholeFile(assets / "data" / "gbcfg.json", nullptr,
                                                    tavo::platform::JsonLimits{}.maxBytes);
    if (text) {
        if (const auto config = tavo::platform::parseJsonObject(*text)) {
            const auto id = config->get("base_application_id");
            if (id.isString() && isApplicationId(*id.asString())) return *id.asString();
        }
    }
    return std::string(APPLICATION_ID);
}

fs::path dataDirOf(const CommonOptions& common, const std::string& applicationId) {
    if (!common.dataDir.empty()) return common.dataDir;
    return applicationId == APPLICATION_ID ? defaultDataDir()
                                           : tavo::DesktopHost::defaultDataDir(applicationId);
}

std::unique_ptr<tavo::DesktopHost> openHost(const CommonOptions& common, tavo::platform::Log& log,
                                            const std::string& command,
                                            const std::function<void(tavo::DesktopHostOptions&)>& adjust,
                                            DataUse use) {
    const std::string prefix = command.empty() ? "tavo: " : "tavo " + command + ": ";
    std::string error;
    const auto assets = findAssets(
        common.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(common.assetsDir), &error);
    if (!assets) {
        std::cerr << prefix << error << "\n";
        return nullptr;
    }
    const auto applicationId = applicationIdOf(common, *assets, &error);
    if (!applicationId) {
        std::cerr << prefix << error << "\n";
        return nullptr;
    }
    const fs::path dataDir = dataDirOf(common, *applicationId);
    std::error_code ec;
    if (use == DataUse::ReadOnly && !fs::is_directory(dataDir, ec)) {
        std::cerr << prefix << "no data folder at " << dataDir.string()
                  << (fs::exists(fs::symlink_status(dataDir, ec)) ? " (it is not a folder)" : "") << "\n";
        return nullptr;
    }
    tavo::DesktopHostOptions options = hostOptions(*assets, dataDir);
    options.applicationId = *applicationId;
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

std::unique_ptr<TemporaryFolder> TemporaryFolder::make(const std::string& prefix, std::string* why) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        if (why != nullptr) *why = "no temporary folder: " + ec.message();
        return nullptr;
    }
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (why != nullptr) *why = "cannot make a temporary folder in " + base.string();
        return nullptr;
    }
    return std::unique_ptr<TemporaryFolder>(new TemporaryFolder(pattern));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

}  // namespace ringroll::tavo_cli
