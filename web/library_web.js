// The browser's side of the game's web access: fetch() with a time limit and a
// body cap, a reachability check made as a fetch (a page cannot open sockets),
// and opening links in a new tab. The game polls each request once a frame.
mergeInto(LibraryManager.library, {
  $webFetches: { next: 1, live: {} },

  // Starts a GET of url; reach: only whether anything answered. Returns its id.
  web_fetch_start__deps: ['$webFetches'],
  web_fetch_start: function (urlPtr, timeoutMs, maxBytes, reach) {
    const id = webFetches.next++;
    const state = { done: false, status: 0, body: null, error: '', reason: '', abort: new AbortController() };
    webFetches.live[id] = state;
    const stop = function (reason) { state.reason = reason; state.abort.abort(); };
    const timer = setTimeout(function () { stop('timed out after ' + timeoutMs / 1000 + ' s'); }, timeoutMs);
    const finish = function (error) {
      clearTimeout(timer);
      if (!state.done) { state.error = error; state.done = true; }
    };
    const url = UTF8ToString(urlPtr);
    const init = reach ? { mode: 'no-cors', cache: 'no-store', signal: state.abort.signal }
                       : { redirect: 'follow', credentials: 'omit', signal: state.abort.signal };
    fetch(url, init).then(function (response) {
      state.status = response.status;
      if (reach) { state.body = new Uint8Array(0); return; }
      if (!response.body) return response.arrayBuffer().then(function (b) { state.body = new Uint8Array(b); });
      // Read piece by piece so that an endless or oversized reply stops at the cap.
      const reader = response.body.getReader();
      const parts = [];
      let total = 0;
      const pump = function () {
        return reader.read().then(function (r) {
          if (r.done) {
            const body = new Uint8Array(total);
            let at = 0;
            for (const p of parts) { body.set(p, at); at += p.length; }
            state.body = body;
            return;
          }
          total += r.value.length;
          if (total > maxBytes) {
            stop('reply larger than ' + maxBytes + ' bytes refused');
            throw new Error(state.reason);
          }
          parts.push(r.value);
          return pump();
        });
      };
      return pump();
    }).then(function () { finish(''); }, function (e) { finish(state.reason || (e && e.message) || String(e)); });
    return id;
  },

  web_fetch_done__deps: ['$webFetches'],
  web_fetch_done: function (id) { const s = webFetches.live[id]; return s && s.done ? 1 : 0; },

  web_fetch_status__deps: ['$webFetches'],
  web_fetch_status: function (id) { return webFetches.live[id].status; },

  // The body's length, or -1 when the request failed.
  web_fetch_size__deps: ['$webFetches'],
  web_fetch_size: function (id) {
    const s = webFetches.live[id];
    return s.error || !s.body ? -1 : s.body.length;
  },

  web_fetch_copy__deps: ['$webFetches'],
  web_fetch_copy: function (id, ptr) { HEAPU8.set(webFetches.live[id].body, ptr); },

  // The reason a request failed, written into buf of size bytes.
  web_fetch_error__deps: ['$webFetches'],
  web_fetch_error: function (id, buf, size) { stringToUTF8(webFetches.live[id].error, buf, size); },

  // Drops a request, stopping it when it is still under way.
  web_fetch_forget__deps: ['$webFetches'],
  web_fetch_forget: function (id) {
    const s = webFetches.live[id];
    if (s && !s.done) { s.reason = 'stopped'; s.abort.abort(); }
    delete webFetches.live[id];
  },

  // Touches in fractions of a CSS pixel, which the page's own touch events give and
  // emscripten rounds to whole ones: on a phone one CSS pixel spans two or three of
  // the screen's, too coarse a step for the look pad. Watched before the canvas sees them.
  $webTouches: {},
  web_touch_watch__deps: ['$webTouches'],
  web_touch_watch: function () {
    const keep = function (e) {
      for (const id in webTouches) delete webTouches[id];
      for (const list of [e.touches, e.changedTouches])
        for (let i = 0; i < list.length; ++i) webTouches[list[i].identifier] = [list[i].clientX, list[i].clientY];
    };
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
      window.addEventListener(type, keep, { capture: true, passive: true });
    });
  },

  // The touch's position from the canvas's top left in CSS pixels into xy[0..1];
  // 0, and xy untouched, when the touch is not known.
  web_touch_at__deps: ['$webTouches'],
  web_touch_at: function (identifier, xy) {
    const t = webTouches[identifier];
    if (!t) return 0;
    const r = Module['canvas'].getBoundingClientRect();
    HEAPF64[xy >> 3] = t[0] - r.left;
    HEAPF64[(xy >> 3) + 1] = t[1] - r.top;
    return 1;
  },

  // A buzz of ms milliseconds where the browser offers vibration; counted in Module.vibrations.
  web_vibrate: function (ms) {
    if (!navigator.vibrate) return;
    Module['vibrations'] = (Module['vibrations'] || 0) + 1;
    navigator.vibrate(ms);
  },

  // 1 while a phone or tablet is held upright, as the page's turn-sideways cover says.
  web_portrait: function () {
    return window.matchMedia('(orientation: portrait)').matches && !window.matchMedia('(pointer: fine)').matches ? 1 : 0;
  },

  // A restored WebGL context has none of its extensions on: they are turned on again as at its creation.
  web_gl_restore_extensions__deps: ['$GL'],
  web_gl_restore_extensions: function () {
    const context = GL.currentContext;
    if (!context) return;
    context.initExtensionsDone = false;
    GL.initExtensions(context);
  },

  // A new tab for url. A browser lets a page open one only during a gesture, and the
  // game acts on a tap a frame later: a blocked tab opens on the next touch or click.
  web_open_url: function (urlPtr) {
    const url = UTF8ToString(urlPtr);
    const open = function () {
      const tab = window.open(url, '_blank');
      if (tab) tab.opener = null;
      return tab;
    };
    if (open()) return;
    const retry = function () {
      window.removeEventListener('touchend', retry, true);
      window.removeEventListener('click', retry, true);
      open();
    };
    window.addEventListener('touchend', retry, true);
    window.addEventListener('click', retry, true);
  },
});
