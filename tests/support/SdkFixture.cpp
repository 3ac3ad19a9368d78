#include "support/SdkFixture.h"

#include "internal/SdkStateReset.h"

namespace testsupport {

SdkFixture::SdkFixture() {
    files = std::make_unique<tavo::platform::DesktopFiles>(assets.path(), data.path(), &log);
    std::filesystem::create_directories(assets / "data");
    std::filesystem::create_directories(assets / "resources");
    tavo::platform::Services s;
    s.log = &log;
    s.prefs = &prefs;
    s.files = files.get();
    s.device = &device;
    s.clock = &clock;
    s.bridge = &bridge;
    m_previous = tavo::platform::install(s);
    tavo::SdkStateReset::resetAll();
}

SdkFixture::~SdkFixture() {
    tavo::SdkStateReset::resetAll();
    tavo::platform::install(m_previous);
}

void SdkFixture::writePackaged(const std::string& name, std::string_view text) {
    writeText(assets / "data" / name, text);
}

void SdkFixture::writeResource(const std::string& pathWithExtension, std::string_view text) {
    writeText(assets.path() / "resources" / pathWithExtension, text);
}

void SdkFixture::usePackagedAssets() {
    std::filesystem::copy(
        sourceDir() / "assets", assets.path(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> SdkFixture::reportedParams() const {
    std::vector<std::string> out;
    for (const auto& c : bridge.calls)
        if (c.method == "reportEvent") out.push_back(std::get<std::string>(c.args.at(3)));
    return out;
}

std::vector<std::string> SdkFixture::reportedNames() const {
    std::vector<std::string> out;
    for (const auto& c : bridge.calls)
        if (c.method == "reportEvent") out.push_back(std::get<std::string>(c.args.at(2)));
    return out;
}

}  // namespace testsupport
