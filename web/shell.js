// The page around the game: checks for WebGL 2, shows the download, keeps the
// store in the browser's persistent storage, and goes full screen on the first touch.
'use strict';

(function () {
  const loading = document.getElementById('loading');
  const fill = document.getElementById('fill');
  const status = document.getElementById('status');

  function showMessage(text) {
    document.getElementById('why').textContent = text;
    document.getElementById('message').classList.remove('hidden');
    loading.classList.add('hidden');
  }

  if (!document.createElement('canvas').getContext('webgl2')) {
    showMessage('This game needs WebGL 2, which this browser does not offer or has turned off. ' +
                'Try a current Chrome, Firefox or Safari, or turn on hardware acceleration.');
    return;
  }

  // The store is one SQLite file in /store, copied to IndexedDB after every
  // save; copies never overlap, and a save during one is copied right after it.
  let syncing = false;
  let again = false;
  function syncStore() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('the store could not be kept in the browser: ' + err);
      else Module.storeSyncs += 1;
      if (again) { again = false; syncStore(); }
    });
  }

  // A page served from this machine takes extra game options from its
  // address, for tests and measurements: ?fps and ?setting=KEY=VALUE.
  const extra = [];
  if (['127.0.0.1', 'localhost', '[::1]'].indexOf(location.hostname) >= 0) {
    const query = new URLSearchParams(location.search);
    if (query.has('fps')) extra.push('--show-fps');
    query.getAll('setting').forEach(function (s) { extra.push('--setting', s); });
  }

  let started = false;
  const Module = window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: ['--game-data', '/game/data', '--data-dir', '/store'].concat(extra),
    storeSyncs: 0,
    syncStore: syncStore,
    preRun: [function () {
      FS.mkdir('/store');
      FS.mount(IDBFS, {}, '/store');
      Module.addRunDependency('store');
      FS.syncfs(true, function (err) {
        if (err) console.error('the saved progress could not be read: ' + err);
        Module.removeRunDependency('store');
      });
    }],
    // The game's main runs right after this and hands its frames to the browser.
    onRuntimeInitialized: function () { started = true; loading.classList.add('hidden'); },
    setStatus: function (text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (m) {
        fill.style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
        status.textContent = 'Downloading… ' + (Number(m[2]) / 1048576).toFixed(1) + ' MB';
      } else if (text) {
        status.textContent = text;
      }
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onAbort: function (what) {
      showMessage('The game stopped: ' + what + '. Reloading the page starts it again; your progress is kept.');
    },
    /// One automation console line against the running game; returns what it printed.
    query: function (line) {
      return started ? Module.ccall('game_console', 'string', ['string'], [line]) : '';
    },
  };

  // A phone's browser goes full screen and turns only on a gesture (the game's
  // sound device starts on the first one by itself).
  let askedFullscreen = false;
  function firstGesture() {
    if (askedFullscreen || !window.matchMedia('(pointer: coarse)').matches) return;
    askedFullscreen = true;
    const root = document.documentElement;
    if (!document.fullscreenElement && root.requestFullscreen) {
      root.requestFullscreen({ navigationUI: 'hide' }).then(function () {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      }).catch(function () {});
    }
  }
  ['touchend', 'mouseup', 'keydown'].forEach(function (type) {
    window.addEventListener(type, firstGesture, { capture: true, passive: true });
  });

  const script = document.createElement('script');
  script.src = 'game.js';
  script.onerror = function () { showMessage('The game could not be downloaded. Check the connection and reload the page.'); };
  document.body.appendChild(script);
})();
