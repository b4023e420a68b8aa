// How long a chosen audio file lasts, as the browser's media player finds from its header: a few
// reads at most, whatever the file's length. null when the player cannot tell.
export function mediaDuration(file) {
  const url = URL.createObjectURL(file);
  const audio = new Audio();
  return new Promise((resolve) => {
    const done = (seconds) => {
      audio.onloadedmetadata = null;
      audio.onerror = null;
      audio.removeAttribute('src');
      audio.load();
      URL.revokeObjectURL(url);
      resolve(Number.isFinite(seconds) ? seconds : null);
    };
    audio.onloadedmetadata = () => done(audio.duration);
    audio.onerror = () => done(null);
    audio.preload = 'metadata';
    audio.src = url;
  });
}
