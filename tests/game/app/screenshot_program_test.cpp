// The player's --screenshot where the file cannot be written as asked: a device (/dev/full), a FIFO, a
// full disk. Each run ends at once with exit 1 and an error line; none says it wrote the file, and a file
// that was there before is left whole.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;

struct ShotCase {
    const char* name;
    // Makes the target in `dir`; answers its path.
    std::string (*make)(const fs::path& dir);
    // A file size limit in 512-byte blocks the run cannot write past (a full disk), or 0 for none.
    int sizeLimitBlocks;
    const char* why;
};
void PrintTo(const ShotCase& c, std::ostream* os) {
    *os << c.name;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScreenshotProgram : public ::testing::TestWithParam<ShotCase> {};

TEST_P(ScreenshotProgram, ThatCannotBeWrittenExitsOneWithAnErrorLine) {
    testsupport::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string shot = GetParam().make(dir.path());
    const std::string before = fs::is_regular_file(shot) ? readAll(shot) : std::string();
    const std::string run =
        "trap '' XFSZ; " +
        (GetParam().sizeLimitBlocks > 0 ? "ulimit -f " + std::to_string(GetParam().sizeLimitBlocks) + "; "
                                        : std::string()) +
        "exec \"$0\" --headless --frames 3 --fixed-dt 0.0166 --screenshot \"$1\" --data-dir \"$2\"";
    const auto r = testsupport::runProcess("/bin/sh", {"-c", run, RINGROLL_EXE, shot, data.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("E screenshot: cannot write " + shot + ": " + GetParam().why), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("I screenshot: "), std::string::npos) << "no line says it was written";
    if (fs::is_regular_file(shot)) {
        EXPECT_EQ(readAll(shot), before) << "the old file is left whole";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotProgram,
    ::testing::Values(ShotCase{"devFull", [](const fs::path&) { return std::string("/dev/full"); }, 0,
                               "it is a device, not a regular file"},
                      ShotCase{"fifo",
                               [](const fs::path& dir) {
                                   EXPECT_EQ(mkfifo((dir / "shot.png").c_str(), 0600), 0);
                                   return (dir / "shot.png").string();
                               },
                               0, "it is a FIFO, not a regular file"},
                      // The stores' first writes fit under the limit; the frame's PNG (tens of KB) does not.
                      ShotCase{"fullDisk",
                               [](const fs::path& dir) {
                                   testsupport::writeText(dir / "shot.png", "the previous screenshot");
                                   return (dir / "shot.png").string();
                               },
                               40, "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
