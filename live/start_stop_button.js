// The listen and record buttons: a press stops at once what runs; otherwise it starts, with the
// button disabled until the microphone has answered, and a refusal shown on the button's own
// status line.
import { byId } from '../page/dom.js';

export function installStartStopButton(buttonId, statusId, { isRunning, stop, start }) {
  const button = byId(buttonId);
  button.addEventListener('click', async () => {
    if (isRunning()) {
      stop();
      return;
    }
    button.disabled = true;
    try {
      await start();
    } catch (error) {
      console.error('Microphone access failed', error);
      byId(statusId).textContent = 'Microphone access denied or unavailable';
    } finally {
      button.disabled = false;
    }
  });
}
