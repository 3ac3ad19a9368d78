/*
 * Performs one minimal start-up with nlohmann/json and SQLite alone. Both JSON files are checked
 * before a database is opened, so a bad asset leaves the data folder untouched. Then both stores
 * are opened, and the preference rows are read before the counter is written. The tables are
 * created only if absent and the counter is an upsert, so the same folder can be used again and
 * again; it must already exist, since SQLite creates files but not directories.
 */
#include "startup_floor/StartupFloor.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace startup_floor {
namespace {

// Exceptions are turned off in the parser, so malformed text yields a discarded value, which is
// not an object. A file that cannot be opened reads as empty text and fails the same way.
bool parseFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    return json.is_object();
}

// The caller owns the returned connection and must close it; null means some step failed.
sqlite3* openStore(const std::filesystem::path& path, const char* schema) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so it is closed here
        // too.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

bool run(const std::filesystem::path& assetsDir, const std::filesystem::path& dataDir) {
    if (!parseFile(assetsDir / "data" / "gbcfg.json") || !parseFile(assetsDir / "data" / "adcfg.json"))
        return false;
    sqlite3* prefs =
        openStore(dataDir / "prefs.db",
                  "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value) WITHOUT ROWID");
    sqlite3* events =
        openStore(dataDir / "events.db",
                  "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time "
                  "INTEGER NOT NULL, vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL)");
    bool ok = prefs != nullptr && events != nullptr;
    if (ok) {
        int rows = 0;
        ok =
            sqlite3_exec(
                prefs, "SELECT key, value FROM preferences",
                [](void* n, int, char**, char**) {
                    // Called once per row, with the address of rows as n. Returning anything but 0
                    // would abort the query and make the whole run fail.
                    ++*static_cast<int*>(n);
                    return 0;
                },
                &rows, nullptr) == SQLITE_OK &&
            sqlite3_exec(prefs,
                         "INSERT INTO preferences (key, value) VALUES ('appruncount', 1) ON CONFLICT(key) DO "
                         "UPDATE SET value = value + 1",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closing null does nothing, so a store that did open is still closed when the other failed.
    sqlite3_close(prefs);
    sqlite3_close(events);
    return ok;
}

}  // namespace startup_floor
