// The page's service worker: keeps every file of one build in a cache named
// by the build's content hash and answers from it, so the game starts offline.
// A new build installs beside the old one and takes over only when no tab of
// the old one is left, that is on the next launch; the old cache goes then.
// The build writes the hash and the file list in place of the two names below.
'use strict';

const CACHE = 'bottle-shooter-' + BUILD_HASH;
const FILES = BUILD_FILES;

self.addEventListener('install', function (event) {
  // The page has put the game's big files in this cache already, as it
  // downloaded them; the rest are asked for again, past the browser's cache.
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.map(function (f) {
      return cache.match(f).then(function (hit) { return hit || cache.add(new Request(f, { cache: 'no-cache' })); });
    }));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith('bottle-shooter-') && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }));
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    // The page's address may carry options; the folder itself is the page.
    const url = new URL(request.url);
    const key = request.mode === 'navigate' && url.pathname.endsWith('/') ? 'index.html' : request;
    return cache.match(key, { ignoreSearch: true }).then(function (hit) { return hit || fetch(request); });
  }));
});
