// Every file of the JSON parsing corpus as the ad configuration, stored and packaged: start-up completes,
// the manager exists without placements, an error line says why, nothing crashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sdk/advertisement/AdvertManager.h"
#include "sdk/core/TAVOManager.h"
#include "sdk/core/internal/SdkStateReset.h"
#include "tests/support/MediationFixture.h"

namespace {

std::vector<std::filesystem::path> corpus() {
    std::vector<std::filesystem::path> files;
    const auto dir = testsupport::testdataDir() / "JSONTestSuite" / "test_parsing";
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class BadConfigCorpusTest : public testsupport::MediationFixture {
  protected:
    void expectStartedWithoutPlacements(const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tavo::TAVOManager::init());
        tavo::AdvertManager* m = tavo::TAVOManager::adManager();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->placementList().empty());
        const auto errors = log.errors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
            return e.rfind("TAVOMSG AdvertManager ", 0) == 0;
        }));
    }
};

TEST_F(BadConfigCorpusTest, EveryCorpusFileAsTheStoredAndAsThePackagedConfiguration) {
    const auto files = corpus();
    // As the other corpus tests: a checkout without the corpus skips it rather than failing.
    if (files.empty()) GTEST_SKIP() << "no JSON parsing corpus under " << testsupport::testdataDir();
    ASSERT_GT(files.size(), 300u);
    for (const auto& file : files) {
        const std::string text = readBytes(file);
        for (const bool stored : {true, false}) {
            tavo::SdkStateReset::resetAll();
            log.clear();
            prefs.remove("adconfig");
            if (stored)
                prefs.setString("adconfig", text);
            else
                writePackaged("adcfg.json", text);
            expectStartedWithoutPlacements(file.filename().string() + (stored ? " stored" : " packaged"));
            std::filesystem::remove(assets / "data" / "adcfg.json");
        }
    }
}
