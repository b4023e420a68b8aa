// Which profile a run of the real mivo takes: the data folder, where the page's stored data
// lives, unless a browser really has it open; and which profiles left behind a start removes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readlink, rm, stat, symlink, writeFile } from 'node:fs/promises';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DATA_FOLDER, makeBrowserWrapper, makeHome, startDisplay, waitFor } from './desktop.js';
import { closeMivo, openMivo } from './inspect.js';

const run = promisify(execFile);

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

test('profiles of runs that were killed are removed at the next start, and no other', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  const instances = join(home, DATA_FOLDER, 'instances');
  const endedPid = async () => {
    const child = spawn('true');
    await new Promise((resolve) => child.once('exit', resolve));
    return child.pid;
  };
  const folders = {
    killed: join(instances, String(await endedPid())),
    // A run that still goes on: this test's own process stands for it.
    running: join(instances, String(process.pid)),
    // A run whose process id means nothing here (another process namespace), seen by its lock.
    locked: join(instances, String(await endedPid())),
    // A browser that outlived its killed run still has its profile open.
    inBrowser: join(instances, String(await endedPid())),
    notMivos: join(instances, 'notes'),
  };
  for (const folder of Object.values(folders)) {
    await mkdir(join(folder, 'Default'), { recursive: true });
    await writeFile(join(folder, 'Default', 'Preferences'), '{}');
  }
  const lock = join(folders.locked, 'mivo.lock');
  const holder = spawn('flock', [lock, 'cat'], { stdio: ['pipe', 'ignore', 'ignore'] });
  const browser = spawn(join(wrapper.env.PATH.split(':')[0], 'chromium'),
    ['--headless=new', '--no-sandbox', `--user-data-dir=${folders.inBrowser}`, 'about:blank'], { stdio: 'ignore' });
  try {
    assert.ok(await waitFor(() => run('flock', ['-n', lock, 'true']).then(() => false, () => true)), 'the lock is held');
    assert.ok(await waitFor(() => readlink(join(folders.inBrowser, 'SingletonLock'))), 'the browser holds its profile');
    await withMivo(home, wrapper, async ({ profile }) => {
      assert.equal(profile, join(home, DATA_FOLDER));
      const left = {};
      for (const [name, folder] of Object.entries(folders)) left[name] = await stat(folder).then(() => true, () => false);
      assert.deepEqual(left, { killed: false, running: true, locked: true, inBrowser: true, notMivos: true });
    });
  } finally {
    holder.stdin.end();
    browser.kill();
    await Promise.all([holder, browser].map((child) => new Promise((resolve) => child.once('exit', resolve))));
    await remove();
    await wrapper.remove();
  }
});
