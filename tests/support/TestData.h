#pragma once
// Test data kept in the repository (tests/data/): the JSON conformance corpus used as bad input wherever
// the project reads JSON it did not write itself.

#include <filesystem>
#include <vector>

namespace testsupport {

// tests/data/JSONTestSuite/test_parsing: y_* valid, n_* invalid, i_* either way (MIT, LICENSE beside it).
std::filesystem::path jsonTestSuiteDir();

// Every file of that folder, sorted by name; never empty: a missing corpus throws
// std::runtime_error, which fails the calling test.
std::vector<std::filesystem::path> jsonTestSuiteFiles();

}  // namespace testsupport
