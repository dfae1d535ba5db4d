// The page around the game: checks for WebGL 2, downloads the game's files
// with one bar for all of them, keeps the store in the browser's persistent
// storage, installs the service worker that lets the game start offline, and
// goes full screen on the first touch.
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
  let synced = [];
  function syncStore() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('the store could not be kept in the browser: ' + err);
      else Module.storeSyncs += 1;
      if (again) { again = false; syncStore(); return; }
      const waiting = synced;
      synced = [];
      waiting.forEach(function (f) { f(); });
    });
  }
  // Calls f once no copy is under way or waiting.
  function afterSync(f) {
    if (syncing) synced.push(f);
    else f();
  }

  // A page served from this machine takes extra game options from its
  // address, for tests and measurements: ?fps and ?setting=KEY=VALUE.
  const extra = [];
  if (['127.0.0.1', 'localhost', '[::1]'].indexOf(location.hostname) >= 0) {
    const query = new URLSearchParams(location.search);
    if (query.has('fps')) extra.push('--show-fps');
    query.getAll('setting').forEach(function (s) { extra.push('--setting', s); });
  }

  const files = {};  // name: its bytes, once downloaded
  let started = false;
  const Module = window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: ['--game-data', '/game/data', '--data-dir', '/store'].concat(extra),
    storeSyncs: 0,
    syncStore: syncStore,
    // The downloads below hand the game its code and data.
    getPreloadedPackage: function (name) { return files['game.data']; },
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
    onRuntimeInitialized: function () {
      started = true;
      loading.classList.add('hidden');
      keepOffline();
    },
    setStatus: function (text) {
      if (text && !/\(\d/.test(text)) status.textContent = text;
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
    /// The game has won its first level: saved progress should outlive the
    /// browser's clean-ups of storage. Asked once; the IndexedDB copy stays as it is.
    keepStore: function () {
      if (navigator.storage && navigator.storage.persist) {
        navigator.storage.persist().then(function (kept) {
          console.log(kept ? 'saved progress is kept for good' : 'the browser may clear saved progress to free space');
        });
      }
    },
    /// The game has quit: a page cannot close its own tab, so once the store
    /// is copied it says so and offers a fresh start.
    quitted: function () {
      afterSync(function () {
        document.getElementById('closed').classList.remove('hidden');
        const button = document.getElementById('again');
        button.addEventListener('click', function () { location.reload(); });
        button.focus();
      });
    },
  };

  // A phone's browser goes full screen and turns only on a gesture (the game's
  // sound device starts on the first one by itself). The request waits until
  // the game has run two frames on the gesture: a button it pressed may open a
  // tab, which a browser allows only once per gesture and must come first.
  // When the tab took the gesture, the next one goes full screen.
  let askedFullscreen = false;
  function goFullscreen() {
    const root = document.documentElement;
    if (document.fullscreenElement || !root.requestFullscreen) return;
    root.requestFullscreen({ navigationUI: 'hide' }).then(function () {
      if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape').catch(function () {});
    }).catch(function () { askedFullscreen = false; });
  }
  function firstGesture() {
    if (askedFullscreen || !window.matchMedia('(pointer: coarse)').matches) return;
    askedFullscreen = true;
    requestAnimationFrame(function () { requestAnimationFrame(goFullscreen); });
  }
  ['touchend', 'mouseup', 'keydown'].forEach(function (type) {
    window.addEventListener(type, firstGesture, { capture: true, passive: true });
  });

  // The service worker keeps this build's files for offline starts, in a
  // cache named by the build's hash. The game's files go there from this
  // download, so that a first visit moves them once; the worker is installed
  // after that and fetches only the rest.
  let build = null;
  let copies = null;
  const types = { 'game.js': 'text/javascript', 'game.wasm': 'application/wasm', 'game.data': 'application/octet-stream' };
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.caches || !build) return;
    caches.open('bottle-shooter-' + build.version).then(function (cache) {
      return Promise.all(Object.keys(copies).map(function (name) {
        return cache.match(name).then(function (hit) {
          return hit || cache.put(name, new Response(copies[name], { headers: { 'Content-Type': types[name] } }));
        });
      }));
    }).then(function () {
      copies = null;
      return navigator.serviceWorker.register('sw.js');
    }).catch(function (e) {
      console.warn('the game cannot be kept for offline play: ' + e);
    });
  }

  // Every file of the game is downloaded here, with one bar for all of them;
  // files.json, written by the build, says how big each is.
  function download(sizes) {
    build = { version: sizes.version };
    sizes = sizes.files;
    const names = Object.keys(sizes);
    const total = names.reduce(function (sum, n) { return sum + sizes[n]; }, 0);
    const got = {};
    function progress() {
      const done = names.reduce(function (sum, n) { return sum + (got[n] || 0); }, 0);
      fill.style.width = (100 * Math.min(done, total) / total).toFixed(1) + '%';
      status.textContent = 'Downloading… ' + (done / 1048576).toFixed(1) + ' of ' + (total / 1048576).toFixed(1) + ' MB';
    }
    progress();
    return Promise.all(names.map(function (name) {
      return fetch(name).then(function (response) {
        if (!response.ok) throw new Error(name + ': ' + response.status);
        const reader = response.body.getReader();
        const parts = [];
        got[name] = 0;
        function pump() {
          return reader.read().then(function (r) {
            if (r.done) return;
            parts.push(r.value);
            got[name] += r.value.length;
            progress();
            return pump();
          });
        }
        return pump().then(function () {
          const bytes = new Uint8Array(got[name]);
          let at = 0;
          for (const p of parts) { bytes.set(p, at); at += p.length; }
          files[name] = bytes.buffer;
        });
      });
    }));
  }

  fetch('files.json').then(function (r) {
    if (!r.ok) throw new Error('files.json: ' + r.status);
    return r.json();
  }).then(download).then(function () {
    copies = {};
    for (const name in files) copies[name] = new Blob([files[name]]);
    Module.wasmBinary = files['game.wasm'];
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(files['game.js']);
    document.body.appendChild(script);
  }).catch(function (e) {
    console.error(e);
    showMessage('The game could not be downloaded. Check the connection and reload the page.');
  });
})();
