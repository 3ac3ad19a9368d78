#pragma once
// The browser's stores at start-up. IndexedDB can give back, at a store's path, something that is not a
// regular file (a folder, a link, a device record): SQLite cannot open it, and the store would run in
// memory on this and every later load. Each such entry is renamed aside, "<name>.unusable-<stamp>" (with
// "-2", "-3" ... when that name is taken), so that the store starts afresh at its path and the entry is
// kept for a person to look at.

#include <filesystem>
#include <string>
#include <vector>

namespace ringroll::web {

// The store files of the data folder that must be regular files when present.
inline const std::vector<std::string> kStoreFiles = {"prefs.db", "prefs.db-journal", "events.db",
                                                     "events.db-journal"};

// Moves aside every one of `names` in `dir` that is present and not a regular file; answers an error line
// for each (what it was, where it went, or why it could not be moved).
std::vector<std::string> moveAsideNonFiles(const std::filesystem::path& dir,
                                           const std::vector<std::string>& names, const std::string& stamp);

}  // namespace ringroll::web
