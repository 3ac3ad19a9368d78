#pragma once
// The work a start-up cannot skip, done with the bare libraries: read and parse both packaged
// configurations once, open both stores (WAL, synchronous=NORMAL, the preference rows read), and one durable
// write (the run counter). The floor of the start-up benchmark and of the whole-process comparison.

#include <filesystem>

namespace startup_floor {

// Answers false when a step failed.
bool run(const std::filesystem::path& assetsDir, const std::filesystem::path& dataDir);

}  // namespace startup_floor
