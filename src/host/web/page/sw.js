'use strict';
// The page's offline copy: every file of the page is fetched from the
// server while it answers (so a new build shows at once) and kept; when it
// does not, the copy kept serves. Nothing else (input logs) is touched.
const kCache = 'zorvanek-page';
const kFiles = ['./', 'index.html', 'page.css', 'page.js', 'zorvanek.js', 'zorvanek.wasm', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

function isPageFile(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return false;
  return kFiles.includes(url.pathname.slice(scope.pathname.length) || './');
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || !isPageFile(url)) return;
  // The page's address carries its options: one copy serves them all.
  const key = url.origin + url.pathname;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(key, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(key, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
