// Which profile a run of the real mivo takes: the data folder, where the page's stored data
// lives, unless a browser really has it open.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, readlink, rm, symlink } from 'node:fs/promises';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { DATA_FOLDER, makeBrowserWrapper, makeHome, startDisplay, waitFor } from './desktop.js';
import { closeMivo, openMivo } from './inspect.js';


let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

// Starts mivo, looks into its window, runs `check`, and closes the window (status 0).
async function withMivo(home, wrapper, check) {
  const window = await openMivo({ display: screen.display, home, env: wrapper.env });
  await check(window);
  assert.equal(await closeMivo(screen.display, window), 0);
}

test('a lock left by a browser that has gone does not cost the page its stored data', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  const dataFolder = join(home, DATA_FOLDER);
  try {
    await withMivo(home, wrapper, async ({ page }) => page.evaluate(`localStorage.setItem('theme', 'light')`));
    // After a power loss: the lock names a process id that now belongs to another program
    // (this test's own), and its socket went with the temporary folder.
    const gone = await mkdtemp(join(tmpdir(), 'mivo-e2e-gone-'));
    await rm(gone, { recursive: true });
    await symlink(`${hostname()}-${process.pid}`, join(dataFolder, 'SingletonLock'));
    await symlink(join(gone, 'SingletonSocket'), join(dataFolder, 'SingletonSocket'));
    await symlink('1234567890', join(dataFolder, 'SingletonCookie'));
    await withMivo(home, wrapper, async ({ profile, page }) => {
      assert.equal(profile, dataFolder);
      assert.equal(await page.evaluate(`localStorage.getItem('theme')`), 'light');
    });
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('a profile that a running browser has open is left to it, and the run gets one of its own', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  const dataFolder = join(home, DATA_FOLDER);
  // A browser on the data folder that outlived its Mivo, or that someone started by hand.
  const browser = spawn(join(wrapper.env.PATH.split(':')[0], 'chromium'),
    ['--headless=new', '--no-sandbox', `--user-data-dir=${dataFolder}`, 'about:blank'], { stdio: 'ignore' });
  try {
    assert.ok(await waitFor(() => readlink(join(dataFolder, 'SingletonLock'))), 'the browser holds its profile');
    await withMivo(home, wrapper, async ({ profile }) => {
      assert.match(profile, new RegExp(`^${dataFolder}/instances/\\d+$`));
    });
  } finally {
    browser.kill();
    await new Promise((resolve) => browser.once('exit', resolve));
    await remove();
    await wrapper.remove();
  }
});
