// The real capture path in the real mivo window: its browser reaches a private PulseAudio through
// PULSE_SERVER, with no fake device, and a tone played into the server's sink comes back as the
// microphone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { makeBrowserWrapper, makeHome, startDisplay, waitFor } from './desktop.js';
import { closeMivo, openMivo } from './inspect.js';
import { tones } from '../browser/live_fixtures.js';
import { startSoundServer } from '../browser/sound_server.js';

let screen;
let server;
before(async () => {
  screen = await startDisplay();
  server = await startSoundServer();
});
after(async () => {
  screen?.stop();
  await server?.stop();
});

test('"Start Listening", then a tone played into the sound server reads A4 in the window', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  try {
    const window = await openMivo({ display: screen.display, home, env: { ...wrapper.env, ...server.env } });
    await window.page.click(screen.display, window.windowId, '#toggleMicBtn');
    const status = () => window.page.evaluate('statusText.textContent');
    assert.ok(await waitFor(async () => (await status()).startsWith('Listening at ')), `listening: ${await status()}`);
    const played = server.play(tones([[440, 3]]));
    const readout = () => window.page.evaluate(`[noteReadout.textContent, noteSub.textContent].join(' / ')`);
    const seen = await waitFor(async () => ((await readout()).startsWith('A4 ') ? 'A4' : undefined), 20000, 50);
    assert.equal(seen, 'A4', `the readout shows the tone: ${await readout()}`);
    await played;
    assert.equal(await closeMivo(screen.display, window), 0);
  } finally {
    await remove();
    await wrapper.remove();
  }
});
