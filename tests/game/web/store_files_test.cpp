// The browser's stores at start-up: an entry at a store's path that is not a regular file is moved aside,
// so that the store starts afresh there; regular files and absent ones are left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/Fakes.h"
#include "web/StoreFiles.h"

namespace {

namespace fs = std::filesystem;
using ringroll::web::moveAsideNonFiles;

TEST(StoreFiles, AnythingButARegularFileAtAStorePathIsMovedAside) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "prefs.db/inner");  // a folder where the store was
    testsupport::writeText(dir / "events.db", "a regular file stays");
    fs::create_symlink(dir / "elsewhere", dir / "events.db-journal");  // a link, pointing nowhere
    const auto lines = moveAsideNonFiles(dir.path(), ringroll::web::kStoreFiles, "20250101-120000");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "storage: " + (dir / "prefs.db").string() + " is a folder; moved it aside to " +
                            (dir / "prefs.db.unusable-20250101-120000").string() +
                            " and started a fresh store");
    EXPECT_NE(lines[1].find("events.db-journal is a link; moved it aside"), std::string::npos) << lines[1];
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "prefs.db")));
    EXPECT_TRUE(fs::is_directory(dir / "prefs.db.unusable-20250101-120000/inner"));
    EXPECT_TRUE(fs::is_regular_file(dir / "events.db"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "events.db-journal")));

    // Again in the same second: the earlier one is kept, the new one gets a number.
    fs::create_directories(dir / "prefs.db");
    const auto again = moveAsideNonFiles(dir.path(), ringroll::web::kStoreFiles, "20250101-120000");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir / "prefs.db.unusable-20250101-120000-2"));
    EXPECT_TRUE(moveAsideNonFiles(dir.path(), ringroll::web::kStoreFiles, "x").empty());
}

}  // namespace
