// How a run of the real mivo ends: a closed window, a browser that dies, a termination signal.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { DATA_FOLDER, browserPid, exitWithin, makeBrowserWrapper, makeHome, startDisplay, startMivo, waitFor, x } from './desktop.js';
import { closeMivo, inspectWindow, openMivo } from './inspect.js';

let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

test('closing Mivo\'s window ends mivo with 0, whatever other window its browser opened', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  try {
    const window = await openMivo({ display: screen.display, home, env: wrapper.env });
    const { page, windowId } = window;
    // A link to a new window, which the page hands outside, and Ctrl+N, which asks the browser for
    // a window of its own.
    const windows = await page.watchWindows();
    await page.click(screen.display, windowId, 'footer a[target=_blank]');
    await x(screen.display, 'xdotool', 'windowfocus', '--sync', windowId);
    await x(screen.display, 'xdotool', 'key', 'ctrl+n');
    // Closed by Mivo once it has come: until then it could take the focus from Mivo's window.
    const allClosed = async () => {
      const opened = await windows();
      return opened.length > 0 && opened.every(({ closed }) => closed);
    };
    assert.ok(await waitFor(allClosed), `Ctrl+N's window came and went: ${JSON.stringify(await windows())}`);
    assert.equal(await closeMivo(screen.display, window), 0);
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('a browser that dies is reported in one line with a non-zero status', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  try {
    // Without the log, stderr holds only what mivo says to its user.
    const mivo = startMivo({ display: screen.display, home, env: { ...wrapper.env, MIVO_LOG: '' } });
    // Once the page has loaded: a browser that dies before is a failed start.
    const page = await inspectWindow(join(home, DATA_FOLDER));
    assert.ok(await waitFor(() => page.evaluate(`document.readyState === 'complete'`)), 'the page loaded');
    page.close();
    process.kill(await browserPid(mivo), 'SIGKILL');
    assert.equal(await exitWithin(mivo), 1);
    assert.deepEqual(mivo.lines, ['mivo: failed to run the application: the browser ended unexpectedly (ended by signal 9, Killed)']);
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('a termination signal ends mivo cleanly: its browser and its own profile are gone, nothing reported', async () => {
  const { home, remove } = await makeHome();
  try {
    const first = startMivo({ display: screen.display, home });
    await first.waitForLine(/^mivo: page loaded/);
    const second = startMivo({ display: screen.display, home });
    await second.waitForLine(/^mivo: page loaded/);
    const ownProfile = await second.profile();
    assert.match(ownProfile, /instances\/\d+$/);
    const browsers = [await browserPid(first), await browserPid(second)];

    second.child.kill('SIGTERM');
    first.child.kill('SIGINT');
    for (const [mivo, signal] of [[first, 'SIGINT'], [second, 'SIGTERM']]) {
      assert.equal(await exitWithin(mivo), null, `${signal}: ended by the signal, not with a status`);
      assert.equal(mivo.signal(), signal);
      assert.ok(!mivo.lines.some((line) => /^mivo: failed/.test(line)), `${signal}: nothing reported`);
    }
    assert.ok(await waitFor(async () => browsers.every((pid) => !alive(pid)), 5000), 'both browsers have ended');
    await assert.rejects(stat(ownProfile), 'the profile of the run\'s own is gone');

    // A signal while the window is still opening ends it the same way.
    const starting = startMivo({ display: screen.display, home });
    await starting.waitForLine(/^mivo: browser /);
    starting.child.kill('SIGTERM');
    assert.equal(await exitWithin(starting), null);
    assert.equal(starting.signal(), 'SIGTERM');
    assert.ok(!starting.lines.some((line) => /^mivo: failed/.test(line)), starting.lines.join('\n'));
  } finally {
    await remove();
  }
});
