// The page's side of the web build, run before the game's code starts: the
// save folder kept in IndexedDB, sound let out on the first touch, and the
// loading notice. Runs inside the module's scope (emcc --pre-js), so FS,
// IDBFS and the run dependencies are at hand.

(function () {
  'use strict';

  // Where the game keeps its save record (web/main.cpp says the same).
  var DATA_DIR = '/data';

  var statusNode = document.getElementById('status');
  function showStatus(text, isError) {
    if (!statusNode) return;
    statusNode.textContent = text;
    statusNode.className = isError ? 'error' : '';
    statusNode.style.display = text ? 'block' : 'none';
  }

  Module.canvas = document.getElementById('canvas');
  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) { console.error(text); };
  Module.setStatus = function (text) {
    // The loader reports "Downloading data... (n/m)" while the content arrives.
    var m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (m) showStatus('loading… ' + Math.floor(100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%');
  };
  Module.wompyStarted = function (scene) {
    showStatus('');
    Module.wompyScene = scene;
    var context = Module.SDL2 && Module.SDL2.audioContext;
    console.log('[web] Started ' + scene + '; sound ' + (context ? context.state : 'unavailable'));
  };
  Module.wompyFailed = function (why) {
    showStatus('The game could not start: ' + why, true);
  };
  Module.onAbort = function (what) {
    showStatus('The game stopped: ' + what, true);
  };

  // The save folder lives in memory while the game runs; IndexedDB keeps it
  // between visits. It is read in before the game starts, and written out
  // after every change the game makes to it (web/main.cpp asks for that).
  var syncing = false;
  var syncAgain = false;
  var syncWaiters = [];
  function syncDone() {
    var waiters = syncWaiters;
    syncWaiters = [];
    waiters.forEach(function (resolve) { resolve(); });
  }
  Module.wompySyncData = function () {
    if (syncing) {
      // One copy at a time; the one after it takes whatever changed meanwhile.
      syncAgain = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('[web] Could not store the save data in the browser: ' + err);
      if (syncAgain) {
        syncAgain = false;
        Module.wompySyncData();
      } else {
        syncDone();
      }
    });
  };
  // Resolves once every change so far is in IndexedDB.
  Module.wompyDataStored = function () {
    if (!syncing && !syncAgain) return Promise.resolve();
    return new Promise(function (resolve) { syncWaiters.push(resolve); });
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(DATA_DIR);
    FS.mount(IDBFS, {}, DATA_DIR);
    addRunDependency('wompy-save-data');
    FS.syncfs(true, function (err) {
      if (err) console.error('[web] Could not read the save data from the browser (' + err + '); starting without it');
      removeRunDependency('wompy-save-data');
    });
  });

  // Browsers keep sound off until the player touches the page: the first
  // touch, click or key lets the game's audio context run.
  var unlockEvents = ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'keydown'];
  function unlockAudio() {
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (!context) return;
    if (context.state === 'running') {
      unlockEvents.forEach(function (name) { document.removeEventListener(name, unlockAudio, true); });
      return;
    }
    context.resume().then(function () {
      if (context.state === 'running' && !Module.wompySoundOn) {
        Module.wompySoundOn = true;
        console.log('[web] Sound on');
        unlockEvents.forEach(function (name) { document.removeEventListener(name, unlockAudio, true); });
      }
    }, function () {});
  }
  unlockEvents.forEach(function (name) { document.addEventListener(name, unlockAudio, true); });

  // A hidden page runs no frames; its sound stops with it and comes back with it.
  document.addEventListener('visibilitychange', function () {
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context || !Module.wompySoundOn) return;
    if (document.hidden) context.suspend(); else context.resume();
  });
})();
