// The page asks for a service worker once loading has ended. The application carries none, so the
// request is refused; the refusal is only logged.

export function requestServiceWorkerAfterLoad() {
  if (!('serviceWorker' in navigator)) return;
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn('Service worker registration failed', error);
    });
  });
}
