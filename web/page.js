// The page's side of the web build, run before the game's code starts: the
// save folder kept in IndexedDB, sound let out on the first touch and paused
// with a hidden page, the loading notice, a plain word when the browser lacks
// WebGL 2, a note to turn a phone upright, the offline copy, and where the
// analytics go (or that the browser wants none). Runs inside the module's scope (emcc --pre-js), so FS,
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
    // Nothing the loader says may cover the word that the game cannot run here.
    if (noWebGl2) return;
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
  // What a player can do about a browser that cannot draw the game.
  var NO_WEBGL2 =
    'This browser cannot show the game: it has no WebGL 2. Try a current Chrome, Firefox, Edge or Safari, ' +
    'or turn on hardware acceleration (graphics acceleration) in the browser\'s settings and reload.';
  function hasWebGl2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }
  var noWebGl2 = !hasWebGl2();
  Module.wompyFailed = function (why) {
    // The graphics library's own words ("EGL_BAD_MATCH") mean nothing to a player.
    if (/\bEGL|GL ES|WebGL/.test(why) || !hasWebGl2()) showStatus(NO_WEBGL2, true);
    else showStatus('The game could not start: ' + why, true);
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

  // Where the game's analytics go: the page's <meta name="wompy-analytics" content="https://...">
  // (web/serve.mjs adds one for its collector), or nowhere. A browser that asks not to be tracked
  // gets nothing recorded at all (web/main.cpp reads both).
  var analyticsMeta = document.querySelector('meta[name="wompy-analytics"]');
  var doNotTrack = navigator.doNotTrack === '1' || window.doNotTrack === '1' || navigator.globalPrivacyControl === true;
  Module.wompyAnalyticsAllowed = !doNotTrack;
  Module.wompyAnalyticsEndpoint =
    !doNotTrack && analyticsMeta && /^https?:\/\/[^\s]+$/.test(analyticsMeta.content) ? analyticsMeta.content : '';
  if (doNotTrack) console.log('[web] Analytics off: the browser asks not to be tracked');

  Module.preRun = Module.preRun || [];
  if (noWebGl2) {
    // Nothing would draw: say so now, not once the game's code is compiled
    // (many seconds on a slow phone), and never start.
    showStatus(NO_WEBGL2, true);
    console.error('[web] No WebGL 2');
    Module.preRun.push(function () {
      addRunDependency('wompy-webgl2');
    });
  }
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

  // A hidden page runs no frames; its sound stops with it and comes back with it, however the
  // sound was let out (a touch, or a browser that plays sound without one).
  var suspendedWhileHidden = false;
  document.addEventListener('visibilitychange', function () {
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context) return;
    if (document.hidden) {
      if (context.state !== 'running') return;
      suspendedWhileHidden = true;
      context.suspend().then(function () { console.log('[web] Sound paused: the page is hidden'); });
    } else if (suspendedWhileHidden) {
      suspendedWhileHidden = false;
      context.resume().then(function () { console.log('[web] Sound resumed'); });
    }
  });

  // A phone on its side gets a note to turn it upright: the game is laid out for a phone held
  // upright, and on a short wide screen every letter would be tiny.
  var turnNode = document.getElementById('turn');
  function checkOrientation() {
    if (!turnNode) return;
    var touch = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
    var sideways = window.innerWidth > window.innerHeight && window.innerHeight < 560;
    var show = touch && sideways;
    if (show !== (turnNode.style.display === 'flex')) console.log(show ? '[web] Turn your phone' : '[web] Upright');
    turnNode.style.display = show ? 'flex' : 'none';
  }
  window.addEventListener('resize', checkOrientation);
  window.addEventListener('orientationchange', checkOrientation);
  checkOrientation();

  // Kept on the device: a worker stores the page, the game and its data, so the demo installs
  // to a home screen and plays offline after the first visit.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').then(
        function () { console.log('[web] Offline copy on'); },
        function (err) { console.warn('[web] No offline copy: ' + err); },
      );
    });
  }
})();
