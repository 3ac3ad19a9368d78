// The browser side of the tavo platform, run before the program (emcc --pre-js):
// - persistent files: IndexedDB mounted at /persistent (IDBFS) and loaded before main() runs;
//   Module.tavoRequestSync() writes them back (coalesced: one sync at a time, one more after it when asked
//   meanwhile); window.tavoSyncs counts the syncs done; the page syncs when it hides or closes;
// - the page's settings: settings.json beside the page, fetched before main() runs and put where the
//   packaged data/settings.json would be (Module.tavoSettingsPath, default /assets/data/settings.json);
//   without one the SDK takes its defaults, as with a missing packaged file;
// - the browser is asked to keep the storage (navigator.storage.persist);
// - Module.tavoEnded(why) is called when the program ends; window.tavoEnded holds why.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var syncing = false;
  var again = false;
  var scheduled = false;
  Module.tavoSyncsDone = 0;
  window.tavoSyncs = 0;

  function syncNow() {
    if (typeof FS === 'undefined' || !FS.syncfs) return;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('storage: sync to IndexedDB failed: ' + err);
      Module.tavoSyncsDone++;
      window.tavoSyncs = Module.tavoSyncsDone;
      if (again) { again = false; syncNow(); }
    });
  }

  Module.tavoRequestSync = function () {
    if (scheduled) return;
    scheduled = true;
    setTimeout(function () { scheduled = false; syncNow(); }, 0);
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    var target = Module.tavoSettingsPath || '/assets/data/settings.json';
    addRunDependency('tavo-settings');
    fetch('settings.json', { cache: 'no-store' }).then(function (r) {
      return r.ok ? r.arrayBuffer() : null;
    }).catch(function () { return null; }).then(function (body) {
      if (body) {
        FS.mkdirTree(target.substring(0, target.lastIndexOf('/')));
        FS.writeFile(target, new Uint8Array(body));
      } else {
        console.warn('settings: no settings.json beside the page; the SDK takes its defaults');
      }
      removeRunDependency('tavo-settings');
    });
  });
  Module.preRun.push(function () {
    FS.mkdir('/persistent');
    FS.mount(IDBFS, {}, '/persistent');
    addRunDependency('tavo-persistent');
    FS.syncfs(true, function (err) {
      if (err) console.warn('storage: IndexedDB could not be read, starting afresh: ' + err);
      removeRunDependency('tavo-persistent');
    });
  });

  window.addEventListener('pagehide', syncNow);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') syncNow();
  });
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});

  // The program's state as it publishes it (game/web/main.cpp: tavo_page_state), or null before it runs.
  Module.tavoState = function () {
    if (typeof Module._tavo_page_state !== 'function' || !Module.calledRun) return null;
    return JSON.parse(UTF8ToString(Module._tavo_page_state()));
  };

  Module.tavoEnded = function (why) {
    window.tavoEnded = why;
    if (typeof Module.onTavoEnded === 'function') Module.onTavoEnded(why);
  };
})();
