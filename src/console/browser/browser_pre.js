// The page's side of the browser back end (browser.cpp): output to the
// xterm.js terminal, typed input, the waits, and the game folder in
// IndexedDB. The page sets Module.terminal and hands every onData report to
// Module.snmType before the game starts.

Module.snmInputChunks = [];  // UTF-8 bytes, one Uint8Array per report
Module.snmWaker = null;      // ends the wait in progress, if any
Module.snmTextEncoder = new TextEncoder();

Module.snmWrite = function (bytes) {
  Module.terminal.write(bytes);
};

// Each report of xterm.js holds whole keys; it is kept apart from the next
// one so that a lone ESC is known to be the Escape key.
Module.snmType = function (text) {
  var bytes = Module.snmTextEncoder.encode(text);
  if (bytes.length === 0) return;
  Module.snmInputChunks.push(bytes);
  if (Module.snmWaker) Module.snmWaker();
};

Module.snmInputWaiting = function () {
  return Module.snmInputChunks.length > 0;
};

Module.snmTakeInput = function (capacity) {
  var chunk = Module.snmInputChunks[0];
  if (!chunk) return null;
  if (chunk.length <= capacity) {
    Module.snmInputChunks.shift();
    return { bytes: chunk, ended: true };
  }
  Module.snmInputChunks[0] = chunk.subarray(capacity);
  return { bytes: chunk.subarray(0, capacity), ended: false };
};

Module.snmWait = function (timeoutMs, wakeOnInput) {
  return new Promise(function (resolve) {
    var timer = null;
    var done = function () {
      if (timer !== null) clearTimeout(timer);
      Module.snmWaker = null;
      resolve();
    };
    if (wakeOnInput) {
      if (Module.snmInputWaiting()) return done();
      Module.snmWaker = done;
    }
    if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
  });
};

// The game folder: IndexedDB's copy is loaded before main runs. A browser
// that offers no IndexedDB (some private modes) leaves the folder empty,
// and the first file the game writes reports the refusal.
Module.snmFolder = '/sinometer';
Module.snmFolderLoaded = false;
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir(Module.snmFolder);
  FS.mount(IDBFS, {}, Module.snmFolder);
  addRunDependency('snm-folder');
  try {
    FS.syncfs(true, function (err) {
      Module.snmFolderLoaded = !err;
      removeRunDependency('snm-folder');
    });
  } catch (e) {
    removeRunDependency('snm-folder');
  }
});

// IndexedDB refuses a write that exceeds the quota by aborting the whole
// transaction at its commit, an event that emscripten's IDBFS does not
// listen for: each of its transactions is watched here, so that the store
// in progress ends as refused instead of waiting for ever.
Module.snmStoreRefused = null;
Module.snmWatchTransactions = function () {
  var getDB = IDBFS.getDB;
  IDBFS.getDB = function (name, callback) {
    getDB(name, function (err, db) {
      if (db && !db.snmWatched) {
        var transaction = db.transaction;
        db.transaction = function () {
          var t = transaction.apply(db, arguments);
          t.addEventListener('abort', function () {
            if (Module.snmStoreRefused) Module.snmStoreRefused(t.error || 'the transaction was aborted');
          });
          return t;
        };
        db.snmWatched = true;
      }
      callback(err, db);
    });
  };
};
Module.preRun.push(Module.snmWatchTransactions);

// With Asyncify, emscripten makes every fsync store the whole mounted
// folder, the temporary file of a replacement included. The folder is
// stored once per change instead, after the file services' rename or
// delete (Module.snmStoreFolder); an fsync on its own succeeds at once.
Module.snmStoring = false;
Module.snmStoreOnlyWhenAsked = function () {
  var syncfs = IDBFS.syncfs;
  IDBFS.syncfs = function (mount, populate, callback) {
    if (!populate && !Module.snmStoring) return callback(null);
    return syncfs(mount, populate, callback);
  };
};
Module.preRun.push(Module.snmStoreOnlyWhenAsked);

// The question files come with the page, which copies them into the folder
// at every start: they are left out of what is stored, so that IndexedDB
// holds only what the game wrote (the hall of fame, saved games).
Module.snmBundled = '/questions';
Module.snmLeaveBundledOut = function () {
  var getLocalSet = IDBFS.getLocalSet;
  IDBFS.getLocalSet = function (mount, callback) {
    getLocalSet(mount, function (err, set) {
      if (!err && set) {
        var bundled = {};
        try {
          FS.readdir(Module.snmBundled).forEach(function (name) { bundled[name] = true; });
        } catch (e) {
        }
        Object.keys(set.entries).forEach(function (path) {
          var name = path.substring(path.lastIndexOf('/') + 1);
          if (bundled[name]) delete set.entries[path];
        });
      }
      callback(err, set);
    });
  };
};
Module.preRun.push(Module.snmLeaveBundledOut);

// Resolves to 0 once the folder is stored, 1 when the browser refused.
Module.snmStoreFolder = function () {
  return new Promise(function (resolve) {
    var settled = false;
    var settle = function (err) {
      if (settled) return;
      settled = true;
      Module.snmStoring = false;
      Module.snmStoreRefused = null;
      if (err) Module.snmStoreError = String((err && (err.name || err.message)) || err);
      resolve(err ? 1 : 0);
    };
    Module.snmStoreRefused = settle;
    Module.snmStoring = true;
    try {
      FS.syncfs(false, function (err) { settle(err || null); });
    } catch (e) {
      settle(e);
    }
  });
};
