// Script that the shell runs in a world of its own inside every document its window shows, from
// before the document's own scripts. The page keeps its own globals; these listeners only keep
// the window as the application wants it.
#pragma once

namespace mivo::shell {

inline constexpr const char* kShellWorldName = "mivo-shell";
inline constexpr const char* kResizeBinding = "mivoWindowResized";
inline constexpr const char* kOpenOutsideBinding = "mivoOpenOutside";

// Page zoom by keyboard (Ctrl with plus, minus or zero) and by Ctrl with the mouse wheel is off:
// the page is laid out for its window and has no zoom of its own. Whatever is dragged onto the
// window is the page's to take or ignore: the browser's own default, showing a dropped file in
// place of the page, never happens. Resizes are reported to the shell, which holds the window at
// its minimum size.
//
// A link that would leave the page or open a window of its own (another origin, a target other
// than the window itself, a modifier key, the middle button) is taken here, before the browser
// acts on it: the address of another site goes to the shell, which opens it outside, and no
// second window ever appears. A page's own handler that prevents the link's default comes first.
// Addresses the browser handles without a window (blob: downloads among them) stay its own.
inline constexpr const char* kPageGuardScript = R"js(
addEventListener('keydown', (event) => {
  if ((event.ctrlKey || event.metaKey) && ['+', '-', '=', '0', '_'].includes(event.key)) event.preventDefault();
}, true);
addEventListener('wheel', (event) => {
  if (event.ctrlKey) event.preventDefault();
}, { capture: true, passive: false });
addEventListener('dragover', (event) => event.preventDefault());
addEventListener('drop', (event) => event.preventDefault());
addEventListener('resize', () => mivoWindowResized(''));

// The address as the browser would follow it; null where it cannot be parsed.
const addressOf = (text) => {
  try {
    return new URL(text, document.baseURI);
  } catch {
    return null;
  }
};
// True when the address is the shell's to take: another site's goes outside, the page's own
// stays where it is.
const handOut = (url) => {
  if (!url || !['http:', 'https:', 'mailto:'].includes(url.protocol)) return false;
  if (url.origin !== location.origin) mivoOpenOutside(url.href);
  return true;
};
const followLink = (event) => {
  if (event.defaultPrevented || !(event.target instanceof Element)) return;
  const link = event.target.closest('a[href], area[href]');
  if (!link) return;
  const url = addressOf(link.href);
  const target = (link.target || document.querySelector('base[target]')?.target || '').toLowerCase();
  const newWindow = event.button === 1 || event.ctrlKey || event.shiftKey || event.metaKey ||
                    !['', '_self', '_parent', '_top'].includes(target);
  if (!newWindow && url?.origin === location.origin) return;
  if (handOut(url)) event.preventDefault();
};
addEventListener('click', followLink);
addEventListener('auxclick', (event) => event.button === 1 && followLink(event));
// From the page's own world, where window.open is replaced (kWindowOpenScript).
addEventListener('mivo-window-open', (event) => typeof event.detail === 'string' && handOut(addressOf(event.detail)));
)js";

// Runs in the page's own world, where window.open lives: a new window is asked of the shell's
// world instead, which hands another site's address to the shell, and the page gets null, as from
// a blocked pop-up. A window.open that names the window itself navigates it as ever.
inline constexpr const char* kWindowOpenScript = R"js(
(() => {
  const open = window.open;
  window.open = function (url, target, features) {
    if (['_self', '_parent', '_top'].includes(String(target ?? '').toLowerCase())) return open.call(this, url, target, features);
    dispatchEvent(new CustomEvent('mivo-window-open', { detail: String(url ?? '') }));
    return null;
  };
})();
)js";

}  // namespace mivo::shell
