#include <gtest/gtest.h>

#include <filesystem>

#include "internal/SdkStateReset.h"
#include "support/SdkFixture.h"
#include "support/TestData.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/json/Json.h"

using tavo::TAVOManager;

namespace {

const char* GOOD = R"({"appname":"Good","channel":"official"})";

}  // namespace

class ConfigBadInput : public testsupport::SdkFixture {
  protected:
    void restart() {
        tavo::SdkStateReset::resetAll();
        log.clear();
        prefs.remove("gbconfig");
    }
};

// Every conformance file as the stored copy beside a good packaged file, then as the packaged file alone:
// start-up completes, and a text that is not a JSON object is passed over with an error line.
TEST_F(ConfigBadInput, EveryCorpusFileAsStoredCopyAndAsPackagedFile) {
    const auto files = testsupport::jsonTestSuiteFiles();
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        const std::string text = *tavo::platform::readWholeFile(path);
        const bool isObject = tavo::platform::parseJsonObject(text).has_value();

        restart();
        writePackaged("gbcfg.json", GOOD);
        prefs.setString("gbconfig", text);
        ASSERT_TRUE(TAVOManager::init()) << name;
        if (!isObject && !text.empty()) {
            EXPECT_FALSE(log.errors().empty()) << name;
            EXPECT_EQ(TAVOManager::appname(), std::optional<std::string>("Good")) << name;
        }
        EXPECT_NE(TAVOManager::adManager(), nullptr);

        restart();
        writePackaged("gbcfg.json", text);
        ASSERT_TRUE(TAVOManager::init()) << name;
        if (!isObject) {
            EXPECT_FALSE(log.errors().empty()) << name;
        }
    }
}
