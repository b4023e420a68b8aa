// Script that the shell runs in a world of its own inside every document its window shows, from
// before the document's own scripts. The page keeps its own globals; these listeners only keep
// the window as the application wants it.
#pragma once

namespace mivo::shell {

inline constexpr const char* kShellWorldName = "mivo-shell";
inline constexpr const char* kResizeBinding = "mivoWindowResized";

// Page zoom by keyboard (Ctrl with plus, minus or zero) and by Ctrl with the mouse wheel is off:
// the page is laid out for its window and has no zoom of its own. Whatever is dragged onto the
// window is the page's to take or ignore: the browser's own default, showing a dropped file in
// place of the page, never happens. Resizes are reported to the shell, which holds the window at
// its minimum size.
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
)js";

}  // namespace mivo::shell
