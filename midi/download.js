// Hands finished MIDI bytes to the user as a download.

const URL_LIFETIME_MS = 1000;

export function downloadMidi(bytes, filename) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'audio/midi' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken its own reference by now; the URL would only hold the bytes alive.
  setTimeout(() => URL.revokeObjectURL(url), URL_LIFETIME_MS);
}
