// The page's service worker, registered when the page is served (never from
// file://): it keeps the page and its manifest, so that the page opens and
// works offline, and gives them from what it kept before asking the
// network. Its cache is named after the page it was built with; a new page
// brings a new worker, which takes over at once and drops the old cache.
'use strict';

const kCache = 'qorvane-page-@VERSION@';
const kKept = ['./', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kKept)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('qorvane-page-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The folder and its index.html are the same page.
  const rest = url.pathname.slice(scope.pathname.length);
  const key = rest === '' || rest === 'index.html' ? scope.href : url.origin + url.pathname;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(key))
    .then((kept) => kept || fetch(request)));
});
