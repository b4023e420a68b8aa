// Two more ways to choose the converter's audio file, both ending in the file input's own change,
// as a choice in the chooser does: Enter on the focused input (Space opens the chooser by itself),
// and an audio file dropped anywhere on the window.
import { byId } from '../page/dom.js';

// Whether the chooser would offer `file`: its accept list holds MIME types, "audio/*" patterns and
// ".wav" extensions.
function offeredBy(input, file) {
  const name = file.name.toLowerCase();
  const type = file.type.toLowerCase();
  return input.accept.split(',').some((entry) => {
    const wanted = entry.trim().toLowerCase();
    if (wanted.startsWith('.')) return name.endsWith(wanted);
    if (wanted.endsWith('/*')) return type.startsWith(wanted.slice(0, -1));
    return type === wanted;
  });
}

function choose(input, file) {
  const chosen = new DataTransfer();
  chosen.items.add(file);
  input.files = chosen.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

export function installFileChoice() {
  const input = byId('fileInput');
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    input.click();
  });
  // Both are cancelled whatever is dragged, so that the browser never opens a dropped file or link
  // in place of the page.
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = event.dataTransfer.types.includes('Files') ? 'copy' : 'none';
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = [...event.dataTransfer.files].find((candidate) => offeredBy(input, candidate));
    if (file) choose(input, file);
  });
}
