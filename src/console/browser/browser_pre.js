// The page's side of the browser back end (browser.cpp): output to the
// xterm.js terminal, the fire's picture, typed input, the waits, and the
// game folder in IndexedDB with its lock across tabs. The page sets
// Module.terminal and Module.fireCanvas (a canvas laid over the terminal's
// cells) and hands every onData report to Module.snmType before the game
// starts.

Module.snmInputChunks = [];  // UTF-8 bytes, one Uint8Array per report
Module.snmWaker = null;      // ends the wait in progress, if any
Module.snmTextEncoder = new TextEncoder();

Module.snmWrite = function (bytes) {
  var hiding = Module.snmFireHiding;
  Module.snmFireHiding = null;
  if (hiding === null) return Module.terminal.write(bytes);
  Module.terminal.write(bytes, function () { Module.snmHideFireNow(hiding); });
};

// The fire's picture: its pixels on the canvas, which covers the terminal
// rows from firstRow on (rows of them) and is scaled by the page's style,
// pixel for pixel, whatever the font and the device pixel ratio.
// The canvas is drawn through its OffscreenCanvas where the browser has
// one: its pictures then go to the screen by themselves, each without a
// frame of the page. A picture on the page's own canvas needs such a frame
// 70 times a second, and in each the browser copies every canvas of the
// page again, xterm.js's too, whose backing stores are device pixels: at a
// device pixel ratio of 3 that copying was most of the fire's cost.
Module.snmFireImage = null;
Module.snmFireSurface = null;  // the canvas's OffscreenCanvas, or the canvas
Module.snmFireDraws = 0;
Module.snmDrawFire = function (pixels, width, height, firstRow, rows) {
  var canvas = Module.fireCanvas;
  if (!canvas) return;
  if (!Module.snmFireSurface) {
    // Once handed over the canvas draws nothing itself: only where an
    // OffscreenCanvas takes a 2D context.
    Module.snmFireSurface = canvas;
    try {
      if (canvas.transferControlToOffscreen && new OffscreenCanvas(1, 1).getContext('2d'))
        Module.snmFireSurface = canvas.transferControlToOffscreen();
    } catch (e) {
    }
  }
  var surface = Module.snmFireSurface;
  if (surface.width !== width || surface.height !== height || !Module.snmFireImage) {
    surface.width = width;
    surface.height = height;
    Module.snmFireImage = new ImageData(width, height);
  }
  Module.snmFireImage.data.set(pixels);
  surface.getContext('2d').putImageData(Module.snmFireImage, 0, 0);
  var all = Module.terminal.rows;
  var top = (100 * firstRow / all) + '%', tall = (100 * rows / all) + '%';
  if (canvas.style.top !== top) canvas.style.top = top;
  if (canvas.style.height !== tall) canvas.style.height = tall;
  if (canvas.hidden) canvas.hidden = false;
  ++Module.snmFireDraws;
};

// The screen that follows the fire is written next: the picture goes once
// the terminal holds that screen, so that no frame shows neither. A
// picture drawn meanwhile stays.
Module.snmFireHiding = null;  // the count of draws when the fire ended
Module.snmHideFireNow = function (draws) {
  if (Module.fireCanvas && Module.snmFireDraws === draws) Module.fireCanvas.hidden = true;
};
Module.snmHideFire = function () {
  var draws = Module.snmFireDraws;
  Module.snmFireHiding = draws;
  // Should nothing be written after all, the picture goes all the same.
  setTimeout(function () {
    if (Module.snmFireHiding !== draws) return;
    Module.snmFireHiding = null;
    Module.snmHideFireNow(draws);
  }, 0);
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
      // The game waits for a key: what it wrote is the screen to read out.
      if (Module.snmWaitsForKey) Module.snmWaitsForKey();
    }
    if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
  });
};

// ===== The game folder =======================================================
//
// The game runs in an ordinary in-memory folder. IndexedDB keeps each file
// the game writes as an entry of its own: a write stores that one file, a
// delete deletes that one entry, and the folder takes in what other tabs
// stored when the game asks (at the title, the menu, the viewer, and under
// the lock), so no tab ever writes back what it does not hold. The entries
// are laid out as earlier builds kept them, so what they stored stays: the
// database named after the folder, version 21, the store FILE_DATA, each
// file under its path as {timestamp, mode, contents}.
//
// Where the browser keeps nothing (site data blocked, some private modes)
// the folder lives in memory only, for the visit; a file the browser
// refuses later (the quota full, the data cleared meanwhile) stays in
// memory and is not taken over by what the storage holds. The page is told
// in each case (Module.snmStorageNotices, the 'snm-storage' event), and
// web/storage.js says so under the screen.

// The two folders as the build names them (folders.js, loaded by the page
// before the game).
Module.snmFolder = SinometerFolders.game;
Module.snmBundled = SinometerFolders.bundled;
Module.snmDatabaseVersion = 21;
Module.snmObjectStore = 'FILE_DATA';
// A database that has not answered by then is taken as refused.
Module.snmOpenTimeoutMs = 10000;
// Writes count as done only once they are on disk.
Module.snmDurability = { durability: 'strict' };

Module.snmStorage = {
  mode: 'starting',  // 'kept': in IndexedDB; 'memory': this visit only
  db: null,          // the open connection, null once another asked it closed
  locks: false,      // the Web Locks API is there
  stored: {},        // name: true, for each file the storage holds as the folder has it
  memoryOnly: {},    // name: when (Date.now()) the storage refused the file's last write
  held: {},          // lock name: the function that releases it
};

Module.snmStorageNotices = [];
Module.snmStorageNotice = function (kind, detail) {
  var notice = { kind: kind, detail: detail || '' };
  Module.snmStorageNotices.push(notice);
  try {
    window.dispatchEvent(new CustomEvent('snm-storage', { detail: notice }));
  } catch (e) {
  }
};

Module.snmPath = function (name) { return Module.snmFolder + '/' + name; };

Module.snmBundledNames = function () {
  var names = {};
  try {
    FS.readdir(Module.snmBundled).forEach(function (name) { names[name] = true; });
  } catch (e) {
  }
  return names;
};

// Resolves to the open database, or rejects. A connection closes itself as
// soon as another context deletes or upgrades the database, which would
// otherwise wait for it (and, say, delete a save after it was reported).
Module.snmOpenDatabase = function () {
  var st = Module.snmStorage;
  if (st.db) return Promise.resolve(st.db);
  return new Promise(function (resolve, reject) {
    var settled = false;
    var settle = function (db, error) {
      if (settled) {
        if (db) db.close();
        return;
      }
      settled = true;
      clearTimeout(timer);
      if (db) resolve(db); else reject(error);
    };
    var timer = setTimeout(function () { settle(null, new Error('no answer')); }, Module.snmOpenTimeoutMs);
    try {
      var request = indexedDB.open(Module.snmFolder, Module.snmDatabaseVersion);
      request.onupgradeneeded = function () {
        var db = request.result;
        if (!db.objectStoreNames.contains(Module.snmObjectStore))
          db.createObjectStore(Module.snmObjectStore).createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = function () {
        var db = request.result;
        db.onversionchange = function () {
          db.close();
          if (st.db === db) st.db = null;
        };
        db.onclose = function () { if (st.db === db) st.db = null; };
        if (!settled) st.db = db;
        settle(db);
      };
      request.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        settle(null, request.error || new Error('refused'));
      };
    } catch (e) {
      settle(null, e);
    }
  });
};

// One transaction on the store: work(store) makes its requests; resolves
// with what work returned once the transaction is complete, rejects when it
// fails or is aborted. A connection that was closed meanwhile is opened
// again, once.
Module.snmTransaction = function (mode, work) {
  var attempt = function (again) {
    return Module.snmOpenDatabase().then(function (db) {
      return new Promise(function (resolve, reject) {
        var t, result;
        try {
          t = mode === 'readwrite' ? db.transaction(Module.snmObjectStore, mode, Module.snmDurability)
                                   : db.transaction(Module.snmObjectStore, mode);
          result = work(t.objectStore(Module.snmObjectStore));
        } catch (e) {
          if (again && e && e.name === 'InvalidStateError') {
            if (Module.snmStorage.db === db) Module.snmStorage.db = null;
            resolve(attempt(false));
            return;
          }
          reject(e);
          return;
        }
        t.oncomplete = function () { resolve(result); };
        t.onabort = function () { reject(t.error || new Error('aborted')); };
        t.onerror = function (event) { if (event && event.preventDefault) event.preventDefault(); };
      });
    });
  };
  return attempt(true);
};

// Resolves to {files: {name: contents}, times: {name: when it was stored,
// in ms}} of every file the storage holds.
Module.snmReadStored = function () {
  var keys = null, values = null;
  return Module.snmTransaction('readonly', function (store) {
    store.getAllKeys().onsuccess = function (event) { keys = event.target.result; };
    store.getAll().onsuccess = function (event) { values = event.target.result; };
  }).then(function () {
    var files = {}, times = {};
    var prefix = Module.snmFolder + '/';
    for (var i = 0; keys && i < keys.length; i++) {
      var key = String(keys[i]), value = values[i];
      if (key.indexOf(prefix) !== 0 || key.indexOf('/', prefix.length) >= 0) continue;
      if (!value || !value.contents || !FS.isFile(value.mode)) continue;
      var name = key.substring(prefix.length);
      files[name] = new Uint8Array(value.contents);
      times[name] = value.timestamp instanceof Date ? value.timestamp.getTime() : 0;
    }
    return { files: files, times: times };
  });
};

Module.snmSameBytes = function (a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};

Module.snmFolderFile = function (name) {
  try {
    return FS.readFile(Module.snmPath(name));
  } catch (e) {
    return null;
  }
};

// The folder takes the stored files in: a file another tab stored replaces
// this folder's, one another tab deleted goes. A file the storage refused
// stays as this tab has it, until another tab stores it after that refusal:
// then the stored file is the newer and is taken in (so that the next
// write adds to it rather than putting this tab's older copy over it), and
// the page is told that what this tab wrote to it was not kept. The
// bundled question files are left alone.
Module.snmTakeStored = function (stored) {
  var st = Module.snmStorage;
  var bundled = Module.snmBundledNames();
  var files = stored.files;
  Object.keys(files).forEach(function (name) {
    if (bundled[name]) return;
    if (st.memoryOnly[name]) {
      if (!(stored.times[name] > st.memoryOnly[name])) return;
      delete st.memoryOnly[name];
      Module.snmStorageNotice('not-kept', name);
    }
    if (!Module.snmSameBytes(Module.snmFolderFile(name), files[name]))
      FS.writeFile(Module.snmPath(name), files[name]);
    st.stored[name] = true;
  });
  Object.keys(st.stored).forEach(function (name) {
    if (files[name] || st.memoryOnly[name]) return;
    delete st.stored[name];
    try {
      FS.unlink(Module.snmPath(name));
    } catch (e) {
    }
  });
};

// A rename over an existing file (every whole-file write of the game ends
// with one) leaves, in this emscripten (3.1.6), the replaced file's node in
// the file system's name table behind the renamed one: the name still finds
// the new file, but once it is deleted the replaced one is found again, an
// older hall of fame come back. FS.rename is wrapped so that the replaced
// node leaves the name table as the rename succeeds; the rename itself stays
// one step, so the name always finds either the whole old file or the whole
// new one (deleting the target first would leave a moment with none).
Module.snmMendRename = function () {
  var rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    var source = null, target = null;
    try {
      source = FS.lookupNode(FS.lookupPath(oldPath, { parent: true }).node, PATH.basename(oldPath));
      target = FS.lookupNode(FS.lookupPath(newPath, { parent: true }).node, PATH.basename(newPath));
    } catch (e) {
    }
    var result = rename.apply(this, arguments);
    if (target && target !== source) FS.hashRemoveNode(target);
    return result;
  };
};

// Before main: the storage is opened for real, since a browser that blocks
// site data still offers the API (and reports gigabytes of quota), and its
// files are put into the folder.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var st = Module.snmStorage;
  Module.snmMendRename();
  FS.mkdir(Module.snmFolder);
  st.locks = !!(typeof navigator !== 'undefined' && navigator.locks && navigator.locks.request);
  addRunDependency('snm-folder');
  var memoryOnly = function () {
    st.mode = 'memory';
    Module.snmStorageNotice('refused-at-start');
    removeRunDependency('snm-folder');
  };
  try {
    Module.snmReadStored().then(function (stored) {
      st.mode = 'kept';
      Module.snmTakeStored(stored);
      if (!st.locks) Module.snmStorageNotice('no-locks');
      removeRunDependency('snm-folder');
    }, memoryOnly);
  } catch (e) {
    memoryOnly();
  }
});

// Resolves to 0 once the file is stored (or, deleted, gone from storage),
// 1 when it is not kept beyond this visit.
Module.snmStoreFile = function (name, deleted) {
  var st = Module.snmStorage;
  if (Module.snmBundledNames()[name]) return Promise.resolve(0);
  if (st.mode !== 'kept') return Promise.resolve(deleted ? 0 : 1);
  var path = Module.snmPath(name);
  if (deleted) {
    return Module.snmTransaction('readwrite', function (store) { store.delete(path); }).then(function () {
      delete st.stored[name];
      if (st.memoryOnly[name]) Module.snmStorageNotice('stored', name);
      delete st.memoryOnly[name];
      return 0;
    }, function () {
      // The entry stays in storage: the next look at the folder brings the
      // file back, as a file system would keep a file it could not delete.
      return 0;
    });
  }
  var contents = Module.snmFolderFile(name);
  if (!contents) return Promise.resolve(1);
  var mode = 33188;  // an ordinary file, rw-r--r--
  try {
    mode = FS.stat(path).mode;
  } catch (e) {
  }
  var value = { timestamp: new Date(), mode: mode, contents: contents };
  return Module.snmTransaction('readwrite', function (store) { store.put(value, path); }).then(function () {
    st.stored[name] = true;
    if (st.memoryOnly[name]) Module.snmStorageNotice('stored', name);
    delete st.memoryOnly[name];
    return 0;
  }, function (error) {
    st.memoryOnly[name] = Date.now();
    Module.snmStorageNotice('write-refused', name + ' (' + ((error && (error.name || error.message)) || error) + ')');
    return 1;
  });
};

// Takes in what other tabs stored meanwhile; a storage that does not answer
// leaves the folder as it is.
Module.snmRefreshFolder = function () {
  if (Module.snmStorage.mode !== 'kept') return Promise.resolve();
  return Module.snmReadStored().then(Module.snmTakeStored, function () {});
};

// The folder's lock across the page's tabs (Web Locks), tried once without
// waiting (the game's own loop waits, drawing its notice), and held under
// the name of the file lock it goes with until snmUnlock. One Web Lock
// serves the whole folder, so the reset control can take it too: the game
// holds one lock at a time. Resolves to 0 once held, 1 when another tab
// holds it. Without the API (plain http at another machine's address) or
// without storage there is no lock: the folder is read again before every
// write all the same (snmRefreshFolder under the file lock).
Module.snmTryLock = function (name) {
  var st = Module.snmStorage;
  if (st.mode !== 'kept' || !st.locks) return Promise.resolve(0);
  return new Promise(function (resolve) {
    navigator.locks.request(Module.snmFolder, { mode: 'exclusive', ifAvailable: true }, function (lock) {
      if (!lock) {
        resolve(1);
        return undefined;
      }
      return new Promise(function (release) {
        st.held[name] = release;
        resolve(0);
      });
    }).catch(function () {
      // Any refusal leaves the game without the lock, as a folder without
      // locks is.
      resolve(0);
    });
  });
};

Module.snmUnlock = function (name) {
  var release = Module.snmStorage.held[name];
  delete Module.snmStorage.held[name];
  if (release) release();
};

// The page's reset control (web/storage.js): the game itself resets its
// folder, at its next wait for a key or for time, and only while this tab
// holds no lock (resetGameFolder, under the folder's lock: a blank hall of
// fame, the question list, no saved games), so that a run going on here or
// in another tab loses nothing. Resolves to true once it is done.
Module.snmResetRequests = [];
Module.snmResetFolder = function () {
  return new Promise(function (resolve) {
    Module.snmResetRequests.push(resolve);
    if (Module.snmWaker) Module.snmWaker();
  });
};
Module.snmResetWanted = function () {
  return Module.snmResetRequests.length > 0 && Object.keys(Module.snmStorage.held).length === 0;
};
Module.snmResetDone = function (done) {
  var waiting = Module.snmResetRequests;
  Module.snmResetRequests = [];
  waiting.forEach(function (resolve) { resolve(done); });
};

// While a test runs, the page asks before it is left (web/storage.js).
Module.snmLeaveWarning = false;
