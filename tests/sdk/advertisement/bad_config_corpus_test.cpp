// Every file of the JSON parsing corpus as the ad configuration, stored and packaged: start-up completes,
// the manager exists without placements, an error line says why, nothing crashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/SdkStateReset.h"
#include "support/MediationFixture.h"
#include "support/TestData.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOManager.h"

namespace {

// Binary mode keeps the corpus bytes unchanged, line ends and invalid UTF-8 included. A file that
// cannot be opened gives an empty string, not an error.
std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class BadConfigCorpusTest : public testsupport::MediationFixture {
  protected:
    // A failed ASSERT leaves only this helper, so the loop in the test still goes on to the next
    // corpus file.
    void expectStartedWithoutPlacements(const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tavo::TAVOManager::init());
        tavo::AdvertManager* m = tavo::TAVOManager::adManager();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->placementList().empty());
        const auto errors = log.errors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
            // Finding the prefix at position 0 is a starts-with test, so any error line of the
            // manager will do, whatever its wording.
            return e.rfind("TAVOMSG AdvertManager ", 0) == 0;
        }));
    }
};

TEST_F(BadConfigCorpusTest, EveryCorpusFileAsTheStoredAndAsThePackagedConfiguration) {
    const auto files = testsupport::jsonTestSuiteFiles();
    // Without this check a missing corpus folder would give an empty loop and a passing test.
    ASSERT_GT(files.size(), 300u);
    for (const auto& file : files) {
        const std::string text = readBytes(file);
        for (const bool stored : {true, false}) {
            // The manager outlives a start-up, so each pass drops it first; otherwise one file's
            // result would leak into the next.
            tavo::SdkStateReset::resetAll();
            log.clear();
            // Clears the copy left by a stored pass, so that the packaged pass really reads the
            // file.
            prefs.remove("adconfig");
            if (stored)
                prefs.setString("adconfig", text);
            else
                writePackaged("adcfg.json", text);
            expectStartedWithoutPlacements(file.filename().string() + (stored ? " stored" : " packaged"));
            // Otherwise the next stored pass could fall back to this file. After a stored pass
            // there is nothing to remove, and remove then just returns false.
            std::filesystem::remove(assets / "data" / "adcfg.json");
        }
    }
}
