// The collector's SQLite store (CollectStore.h): one connection, WAL, synchronous=FULL, every value bound.

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "CollectStore.h"

namespace ringroll::collect {
namespace {

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS events (device TEXT NOT NULL, seq INTEGER NOT NULL, time INTEGER NOT NULL, "
    "app TEXT NOT NULL, version TEXT NOT NULL, channel TEXT NOT NULL, experiment TEXT NOT NULL, "
    "vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, dropped INTEGER NOT NULL, "
    "received INTEGER NOT NULL, PRIMARY KEY (device, seq)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS device_keys (device TEXT NOT NULL PRIMARY KEY, key_hash TEXT NOT NULL, "
    "registered INTEGER NOT NULL) WITHOUT ROWID";
constexpr const char* KEY = "SELECT key_hash FROM device_keys WHERE device = ?1";
constexpr const char* REGISTER = "INSERT INTO device_keys (device, key_hash, registered) VALUES (?1, ?2, ?3)";
constexpr const char* INSERT =
    "INSERT INTO events (device, seq, time, app, version, channel, experiment, vendor, name, params, "
    "dropped, received) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT (device, seq) DO NOTHING";
constexpr const char* EXISTING =
    "SELECT time, vendor, name, params FROM events WHERE device = ?1 AND seq = ?2";

class Statement {
  public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }
    bool prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* get() { return m_stmt; }
    void bind(int i, std::string_view text) {
        sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void bind(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    int step() { return sqlite3_step(m_stmt); }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::string text(int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteCollectStore final : public CollectStore {
  public:
    explicit SqliteCollectStore(std::string path) : m_path(std::move(path)) {}
    ~SqliteCollectStore() override {
        m_insert.reset();
        m_existing.reset();
        m_key.reset();
        m_register.reset();
        sqlite3_close(m_db);
    }

    bool open(std::string* why) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr) != SQLITE_OK)
            return fail(why, "cannot open");
        sqlite3_busy_timeout(m_db, 10'000);
        if (!exec("PRAGMA journal_mode=WAL", true) || !exec("PRAGMA synchronous=FULL") || !exec(SCHEMA))
            return fail(why, "cannot set up");
        m_insert = std::make_unique<Statement>();
        m_existing = std::make_unique<Statement>();
        m_key = std::make_unique<Statement>();
        m_register = std::make_unique<Statement>();
        if (!m_insert->prepare(m_db, INSERT) || !m_existing->prepare(m_db, EXISTING) ||
            !m_key->prepare(m_db, KEY) || !m_register->prepare(m_db, REGISTER))
            return fail(why, "cannot prepare its statements");
        return true;
    }

    std::vector<WriteOutcome> write(const std::vector<const tavo::platform::EventBatch*>& batches) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<WriteOutcome> outcomes(batches.size());
        const auto failAll = [&](const std::string& what) {
            const std::string error = what + ": " + sqlite3_errmsg(m_db);
            exec("ROLLBACK");
            for (auto& o : outcomes) o = WriteOutcome{WriteOutcome::Kind::Failed, 0, 0, error};
            return outcomes;
        };
        if (!exec("BEGIN IMMEDIATE")) return failAll("cannot begin");
        const int64_t received = nowMillis();
        for (std::size_t b = 0; b < batches.size(); ++b) {
            if (!exec("SAVEPOINT batch")) return failAll("cannot begin a batch");
            WriteOutcome& outcome = outcomes[b];
            outcome.kind = WriteOutcome::Kind::Stored;
            const tavo::platform::EventBatch& batch = *batches[b];
            const auto& c = batch.context;
            // The device id's key, registered by this batch when it is the first to carry one.
            Statement& key = *m_key;
            key.bind(1, c.device);
            const int found = key.step();
            const std::string registered = found == SQLITE_ROW ? key.text(0) : std::string();
            key.reset();
            if (found != SQLITE_ROW && found != SQLITE_DONE) return failAll("cannot read the device's key");
            if (auto refused = keyRefusal(c, registered)) {
                outcome = std::move(*refused);
                if (!exec("RELEASE batch")) return failAll("cannot end a batch");
                continue;
            }
            if (registered.empty() && !c.key.empty()) {
                Statement& reg = *m_register;
                const std::string digest = keyDigest(c.key);
                reg.bind(1, c.device);
                reg.bind(2, digest);
                reg.bind(3, received);
                const int rc = reg.step();
                reg.reset();
                if (rc != SQLITE_DONE) return failAll("cannot keep the device's key");
            }
            for (const tavo::platform::BatchEvent& e : batch.events) {
                Statement& ins = *m_insert;
                ins.bind(1, c.device);
                ins.bind(2, e.seq);
                ins.bind(3, e.time);
                ins.bind(4, c.app);
                ins.bind(5, c.version);
                ins.bind(6, c.channel);
                ins.bind(7, c.experiment);
                ins.bind(8, e.vendor);
                ins.bind(9, e.name);
                ins.bind(10, e.params);
                ins.bind(11, batch.dropped);
                ins.bind(12, received);
                const int rc = ins.step();
                ins.reset();
                if (rc != SQLITE_DONE) return failAll("cannot insert");
                if (sqlite3_changes(m_db) == 1) {
                    ++outcome.stored;
                    continue;
                }
                // Already there: the same event sent again, or another one under its number.
                Statement& ex = *m_existing;
                ex.bind(1, c.device);
                ex.bind(2, e.seq);
                bool same = false;
                if (ex.step() == SQLITE_ROW)
                    same = sqlite3_column_int64(ex.get(), 0) == e.time && ex.text(1) == e.vendor &&
                           ex.text(2) == e.name && ex.text(3) == e.params;
                ex.reset();
                if (same) {
                    ++outcome.duplicates;
                    continue;
                }
                outcome = WriteOutcome{WriteOutcome::Kind::Conflict, 0, 0,
                                       "event " + std::to_string(e.seq) +
                                           " of this device is already stored with other content"};
                break;
            }
            // A conflict undoes the batch, its key's registration with it.
            if (outcome.kind == WriteOutcome::Kind::Conflict && !exec("ROLLBACK TO batch"))
                return failAll("cannot undo a batch");
            if (!exec("RELEASE batch")) return failAll("cannot end a batch");
        }
        if (!exec("COMMIT")) return failAll("cannot commit");
        return outcomes;
    }

    std::optional<int64_t> countRows(std::string* why) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement count;
        if (!count.prepare(m_db, "SELECT count(*) FROM events") || count.step() != SQLITE_ROW) {
            if (why) *why = sqlite3_errmsg(m_db);
            return std::nullopt;
        }
        return sqlite3_column_int64(count.get(), 0);
    }

    std::string describe() const override { return "sqlite:" + m_path; }

  private:
    bool exec(const char* sql, bool expectWal = false) {
        if (!expectWal) return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        // journal_mode answers the mode it is now in: anything but "wal" means the file cannot have it.
        Statement s;
        if (!s.prepare(m_db, sql) || s.step() != SQLITE_ROW) return false;
        return s.text(0) == "wal";
    }
    bool fail(std::string* why, const char* what) {
        if (why)
            *why = m_path + ": " + what + " the collector's database (" +
                   (m_db ? sqlite3_errmsg(m_db) : "out of memory") + ")";
        return false;
    }

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<Statement> m_existing;
    std::unique_ptr<Statement> m_key;
    std::unique_ptr<Statement> m_register;
};

}  // namespace

std::unique_ptr<CollectStore> openSqliteStore(const std::string& path, std::string* why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (why) *why = path + ": is a folder, not a database file";
        return nullptr;
    }
    auto store = std::make_unique<SqliteCollectStore>(path);
    if (!store->open(why)) return nullptr;
    return store;
}

}  // namespace ringroll::collect
