// The browser side of the tavo platform, run before the program (emcc --pre-js):
// - one tab holds the store: the page asks for the Web Lock "tavo-store" before it loads the persistent
//   files; a tab that does not get it within 1.5 s runs nothing and calls Module.onTavoStoreBusy(takeOver)
//   (the page says the game is open elsewhere and offers a button that calls takeOver()). Taking over asks
//   the holder (a BroadcastChannel message) to write its files a last time and let go, and takes the lock
//   from it after a few seconds if it does not answer. A tab that loses the lock stops its frames, never
//   writes again (so no stale copy overwrites the newer one) and calls Module.onTavoStoreLost(takeOver);
// - persistent files: IndexedDB mounted at /persistent (IDBFS) and loaded before main() runs, once the
//   lock is held; a stored record that cannot be read back (a kind of entry the file system does not
//   know, damaged contents) is said in a console line and left out instead of failing the whole load;
//   Module.tavoRequestSync() writes the files back (coalesced: one sync at a time, one more after it when
//   asked meanwhile); window.tavoSyncs counts the syncs done; the page also syncs when it hides or closes
//   (a sync of its own even while one runs, so that the last writes are on their way as the page goes);
// - durability: every sync request counts one write generation; Module.tavoSyncTicket() asks for a sync
//   and answers the current generation, Module.tavoDurableGeneration() the generation that the last
//   finished sync covered, so the program can wait until a value it stored has reached IndexedDB;
// - the page's settings: settings.json beside the page, fetched before main() runs and put where the
//   packaged data/settings.json would be (Module.tavoSettingsPath, default /assets/data/settings.json);
//   without one the SDK takes its defaults, as with a missing packaged file;
// - the browser is asked to keep the storage (navigator.storage.persist);
// - Module.tavoEnded(why) is called when the program ends; window.tavoEnded holds why.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var LOCK = 'tavo-store';
  var syncing = false;
  var again = false;
  var scheduled = false;
  var holding = false;      // this tab holds the store's lock
  var lost = false;         // it held it and another tab took it
  var letGo = null;         // resolves the held lock
  var generation = 0;
  var durable = 0;
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(LOCK) : null;
  Module.tavoSyncsDone = 0;
  window.tavoSyncs = 0;
  window.tavoStore = 'waiting';

  function syncNow(force) {
    if (typeof FS === 'undefined' || !FS.syncfs || !holding) return;
    if (syncing && !force) { again = true; return; }
    syncing = true;
    var covers = generation;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('storage: sync to IndexedDB failed: ' + err);
      else if (covers > durable) durable = covers;
      Module.tavoSyncsDone++;
      window.tavoSyncs = Module.tavoSyncsDone;
      if (again) { again = false; syncNow(); }
    });
  }

  Module.tavoRequestSync = function () {
    generation++;
    if (scheduled) return;
    scheduled = true;
    setTimeout(function () { scheduled = false; syncNow(); }, 0);
  };
  Module.tavoSyncTicket = function () {
    Module.tavoRequestSync();
    return generation;
  };
  Module.tavoDurableGeneration = function () { return durable; };

  // The lock is gone (another tab took it): no more frames, no more writes.
  function loseStore() {
    if (!holding) return;
    holding = false;
    lost = true;
    window.tavoStore = 'lost';
    if (typeof Module.pauseMainLoop === 'function') Module.pauseMainLoop();
    if (typeof Module.onTavoStoreLost === 'function') Module.onTavoStoreLost(takeOver);
  }

  // Holds the lock until this tab lets go (asked by another tab) or it is taken.
  function hold(lock, then) {
    holding = true;
    lost = false;
    window.tavoStore = 'held';
    then();
    return new Promise(function (resolve) { letGo = resolve; });
  }

  function takeOver() {
    window.tavoStore = 'taking';
    if (lost) {  // the program stopped: start afresh, and take over as soon as the page is up again
      try { sessionStorage.setItem('tavo-take-over', '1'); } catch (e) {}
      location.reload();
      return;
    }
    if (channel) channel.postMessage('let-go');
    var done = false;
    var steal = setTimeout(function () {
      if (done) return;
      navigator.locks.request(LOCK, { steal: true }, function (lock) {
        done = true;
        return hold(lock, start);
      });
    }, 3000);
    navigator.locks.request(LOCK, function (lock) {
      if (done) return null;
      done = true;
      clearTimeout(steal);
      return hold(lock, start);
    }).catch(function () {});
  }
  // A reload asked for by takeOver() in a tab that had lost the store.
  function askedToTakeOver() {
    try {
      if (!sessionStorage.getItem('tavo-take-over')) return false;
      sessionStorage.removeItem('tavo-take-over');
      return true;
    } catch (e) { return false; }
  }

  if (channel) channel.onmessage = function (e) {
    if (e.data !== 'let-go' || !holding || !letGo) return;
    // A last write of what this tab has, then the lock goes to the tab that asked.
    var release = letGo;
    letGo = null;
    var finish = function () { loseStore(); release(); };
    if (typeof FS === 'undefined' || !FS.syncfs) { finish(); return; }
    FS.syncfs(false, function () { finish(); });
  };

  // IDBFS gives up the whole load at the first record it cannot store: say which, and go on without it.
  function tolerantRecords() {
    if (typeof IDBFS === 'undefined' || !IDBFS.storeLocalEntry || IDBFS.tavoTolerant) return;
    var store = IDBFS.storeLocalEntry;
    IDBFS.tavoTolerant = true;
    IDBFS.storeLocalEntry = function (path, entry, callback) {
      var answered = false;
      var answer = function (err) {
        if (answered) return;
        answered = true;
        if (err) {
          var what = String(err && err.message ? err.message : err).replace(/[\x00-\x1f\x7f]/g, ' ');
          console.error('storage: the stored record ' + JSON.stringify(path) + ' cannot be read back (' + what +
            '); it is left out');
        }
        callback(null);
      };
      try { store(path, entry, answer); } catch (e) { answer(e); }
    };
  }

  var start = null;  // loads the persistent files and lets main() run; set in preRun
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
    tolerantRecords();
    addRunDependency('tavo-persistent');
    var started = false;
    start = function () {
      if (started) return;
      started = true;
      FS.syncfs(true, function (err) {
        if (err) console.warn('storage: IndexedDB could not be read, starting afresh: ' + err);
        removeRunDependency('tavo-persistent');
      });
    };
    if (!navigator.locks || !navigator.locks.request) {  // no Web Locks: one tab is all it can assume
      holding = true;
      window.tavoStore = 'held';
      start();
      return;
    }
    // A tab that is just closing (or reloading) lets go within moments: wait that long before saying the
    // game is open elsewhere.
    var waited = typeof AbortController === 'function' ? new AbortController() : null;
    var busy = setTimeout(function () {
      if (holding || lost) return;
      if (waited) waited.abort();
      window.tavoStore = 'busy';
      if (askedToTakeOver()) { takeOver(); return; }
      if (typeof Module.onTavoStoreBusy === 'function') Module.onTavoStoreBusy(takeOver);
    }, 1500);
    navigator.locks.request(LOCK, waited ? { signal: waited.signal } : {}, function (lock) {
      clearTimeout(busy);
      if (window.tavoStore !== 'waiting') return null;  // gave up waiting: takeOver() asks again
      return hold(lock, start);
    }).catch(function () {
      // Given up waiting (AbortError before the lock), or taken by another tab with steal.
      if (holding) loseStore();
    });
  });

  window.addEventListener('pagehide', function () { syncNow(true); });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') syncNow(true);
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
