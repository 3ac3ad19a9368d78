#include "support/TestData.h"

#include <algorithm>
#include <stdexcept>

#include "support/Fakes.h"

namespace testsupport {

std::filesystem::path jsonTestSuiteDir() {
    return testdataDir() / "JSONTestSuite" / "test_parsing";
}

std::vector<std::filesystem::path> jsonTestSuiteFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(jsonTestSuiteDir(), ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty())
        throw std::runtime_error("no JSON conformance corpus in " + jsonTestSuiteDir().string());
    return files;
}

}  // namespace testsupport
