#include "tavo/browser/Storage.h"

#include <emscripten/emscripten.h>
#include <sqlite3.h>

namespace tavo::platform::browser {
namespace {

// The page script's tavoSync() (js/tavo-page.js) coalesces requests and counts finished syncs.
// clang-format off
EM_JS(void, js_request_sync, (), {
    if (typeof Module.tavoRequestSync === 'function') Module.tavoRequestSync();
});
// clang-format on

// clang-format off
EM_JS(int, js_syncs_done, (), { return Module.tavoSyncsDone | 0; });
// clang-format on

sqlite3_vfs g_vfs;
sqlite3_vfs* g_base = nullptr;

// Files opened through the wrapper: the base file followed by a pointer to the base file's methods.
struct WrappedFile {
    sqlite3_file base;  // methods: g_methods
    sqlite3_file* real;
};

sqlite3_io_methods g_methods;

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<WrappedFile*>(f)->real;
}

int wClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    sqlite3_free(r);
    return rc;
}
int wRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return real(f)->pMethods->xRead(real(f), p, n, off);
}
int wWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    requestSync();
    return real(f)->pMethods->xWrite(real(f), p, n, off);
}
int wTruncate(sqlite3_file* f, sqlite3_int64 size) {
    requestSync();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int wSync(sqlite3_file* f, int flags) {
    requestSync();
    return real(f)->pMethods->xSync(real(f), flags);
}
int wFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int wLock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xLock(real(f), l);
}
int wUnlock(sqlite3_file* f, int l) {
    return real(f)->pMethods->xUnlock(real(f), l);
}
int wCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int wFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int wSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int wDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int wOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* wrapped = reinterpret_cast<WrappedFile*>(f);
    wrapped->base.pMethods = nullptr;
    auto* r = static_cast<sqlite3_file*>(sqlite3_malloc(g_base->szOsFile));
    if (!r) return SQLITE_NOMEM;
    const int rc = g_base->xOpen(g_base, name, r, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (r->pMethods) r->pMethods->xClose(r);
        sqlite3_free(r);
        return rc;
    }
    wrapped->real = r;
    wrapped->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int wDelete(sqlite3_vfs*, const char* name, int syncDir) {
    requestSync();
    return g_base->xDelete(g_base, name, syncDir);
}
int wAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_base->xAccess(g_base, name, flags, out);
}
int wFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_base->xFullPathname(g_base, name, n, out);
}
int wRandomness(sqlite3_vfs*, int n, char* out) {
    return g_base->xRandomness(g_base, n, out);
}
int wSleep(sqlite3_vfs*, int us) {
    return g_base->xSleep(g_base, us);
}
int wCurrentTime(sqlite3_vfs*, double* out) {
    return g_base->xCurrentTime(g_base, out);
}
int wGetLastError(sqlite3_vfs*, int n, char* out) {
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0;
}
int wCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_base->xCurrentTimeInt64(g_base, out);
}

}  // namespace

bool installSyncingSqlite() {
    if (g_base) return true;
    sqlite3_initialize();
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base) return false;
    g_methods = sqlite3_io_methods{};
    g_methods.iVersion = 1;
    g_methods.xClose = wClose;
    g_methods.xRead = wRead;
    g_methods.xWrite = wWrite;
    g_methods.xTruncate = wTruncate;
    g_methods.xSync = wSync;
    g_methods.xFileSize = wFileSize;
    g_methods.xLock = wLock;
    g_methods.xUnlock = wUnlock;
    g_methods.xCheckReservedLock = wCheckReservedLock;
    g_methods.xFileControl = wFileControl;
    g_methods.xSectorSize = wSectorSize;
    g_methods.xDeviceCharacteristics = wDeviceCharacteristics;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(WrappedFile));
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "tavo-syncing";
    g_vfs.xOpen = wOpen;
    g_vfs.xDelete = wDelete;
    g_vfs.xAccess = wAccess;
    g_vfs.xFullPathname = wFullPathname;
    g_vfs.xRandomness = wRandomness;
    g_vfs.xSleep = wSleep;
    g_vfs.xCurrentTime = wCurrentTime;
    g_vfs.xGetLastError = wGetLastError;
    g_vfs.xCurrentTimeInt64 = wCurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

void requestSync() {
    js_request_sync();
}

int syncsDone() {
    return js_syncs_done();
}

}  // namespace tavo::platform::browser
