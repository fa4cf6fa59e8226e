// The service worker (sw.js), and the quiet line that says a new version is ready. A new
// version's worker waits while a page of the old one is open; the line's button tells it to take
// over and loads the page again, all of it the new version's. Another tab of the old version,
// whose worker is then the new one, still gets the old files (sw.js keeps them for it) and shows
// the line too, its button a plain reload.
const line = document.getElementById('update');
const button = document.getElementById('reload');
let switching = false;

if ('serviceWorker' in navigator) {
  const hadController = Boolean(navigator.serviceWorker.controller);
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (switching) {
      location.reload();
    } else if (hadController) {
      line.hidden = false;
      button.onclick = () => location.reload();
    }
  });
  navigator.serviceWorker.register('sw.js').then((registration) => {
    // A worker that waits is a new version only where an old one has the page; the first
    // worker of a first visit takes the page as it is.
    const offer = () => {
      if (!registration.waiting || !navigator.serviceWorker.controller) return;
      line.hidden = false;
      button.onclick = () => {
        switching = true;
        button.disabled = true;
        // Another tab may have switched already: then a reload is all it takes.
        if (registration.waiting) registration.waiting.postMessage('skipWaiting');
        else location.reload();
      };
    };
    offer();
    registration.addEventListener('updatefound', () => {
      const next = registration.installing;
      next?.addEventListener('statechange', () => { if (next.state === 'installed') offer(); });
    });
  }).catch(() => {});
}
