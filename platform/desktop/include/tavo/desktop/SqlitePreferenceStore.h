#pragma once
// The preference store as one SQLite file.
//
// - WAL journal, one short transaction per write, synchronous=NORMAL: a value whose set has returned is in
//   the WAL file and survives the process being killed right after; after a power cut the store is still
//   consistent but may have lost the last writes.
// - Reads come from an in-memory copy loaded at open; writes go to the file first, then to the copy. A
//   store opened to inspect keeps no copy: its reads ask the file (a lookup by key), after the open has
//   stepped through every row to check that it reads.
// - A second process on the same file waits up to `busyTimeoutMs` for a lock instead of failing. The
//   in-memory copy does not see another process's later writes: each process reads what it last saw.
// - A file that is corrupt or not a database is renamed aside ("<file>.corrupt-<time>"), with an error
//   line, and a fresh store is started in its place. Every row is read at open, so a damaged page is
//   found there: the rows that still read (in key order up to the damage, and from the last key back down
//   to it) are copied to the fresh store, and an error line names the keys between which rows were lost.
// - Opened to inspect (a command that only reads), the file is never created, written or moved aside: a
//   damaged one gives the rows that still read, with an error line, and every write is refused.
// - A file that can be read but not written is opened read-only: its values are read, and every write
//   answers false with an error line. A file that cannot be used at all (a folder, a FIFO, a device, a
//   link to nothing, a -wal that is a folder, no room to create it ...) leaves the store in memory for this
//   run: said once by an error line at open; writes change the values of this run and answer false.
// - `updateInt` is one write transaction on the value in the file, so processes sharing the file never
//   lose each other's increments.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/desktop/StoreAccess.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/store/PreferenceStore.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class SqliteDatabase;  // the internal SQLite connection (src/SqliteDatabase.h)

class SqlitePreferenceStore : public PreferenceStore {
  public:
    // Opens (or creates) the store at `path`. Never fails: when no file can be used at all the store keeps
    // its values in memory for this run, with an error line.
    SqlitePreferenceStore(std::filesystem::path path, Log& log, int busyTimeoutMs = 2000,
                          StoreAccess access = StoreAccess::ReadWrite);
    ~SqlitePreferenceStore() override;

    OptString getString(std::string_view key, OptString defaultValue) override;
    int32_t getInt(std::string_view key, int32_t defaultValue) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool setInt(std::string_view key, int32_t value) override;
    bool remove(std::string_view key) override;
    std::vector<PreferenceEntry> entries() override;
    std::optional<int32_t> updateInt(std::string_view key, int32_t defaultValue,
                                     const std::function<int32_t(int32_t)>& update) override;
    StoreMode mode() const override;
    std::string modeReason() const override;

    // The value of `key`, of either type; nothing when absent.
    std::optional<PreferenceValue> find(std::string_view key) override;

  private:
    bool load();
    // Appends the rows of `sql` (key, value) to `into`; answers the last step's code. `lastKey` gets the
    // last key read.
    int scan(const char* sql, std::vector<PreferenceEntry>& into, std::optional<std::string>* lastKey);
    // Steps through every row without keeping it: true when the whole table reads.
    bool readsWhole();
    // The value of `key` read from the file.
    std::optional<PreferenceValue> readOne(std::string_view key);
    static std::string lostRange(const std::optional<std::string>& lastBefore,
                                 const std::optional<std::string>& firstAfter);
    // Writes the copy to the fresh file after a damaged one was moved aside; answers how many were kept.
    size_t restore();
    bool write(std::string_view key, const PreferenceValue& value);
    // False, with an error line naming `what`, when the store is read-only; false alone in memory mode.
    bool writable(std::string_view what, std::string_view key);
    void keep(std::string_view key, const PreferenceValue& value);
    void forget(std::string_view key);
    // The first entry of the copy whose key is not less than `key`, and the value of `key` (null: absent).
    std::vector<PreferenceEntry>::iterator lowerBound(std::string_view key);
    const PreferenceValue* cached(std::string_view key);

    Log& m_log;
    std::unique_ptr<SqliteDatabase> m_db;
    // Every entry in key order: read in that order at open, looked up by binary search.
    std::vector<PreferenceEntry> m_cache;
    int m_loadError = 0;
    // Opened to inspect and whole: reads ask the file, and there is no copy.
    bool m_direct = false;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
