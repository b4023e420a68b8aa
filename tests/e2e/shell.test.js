// The real mivo binary under Xvfb: its window, the page it serves, its data folder, its exit.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DATA_FOLDER, MIVO, closeWindow, delay, exitWithin, makeHome, mivoWindows, startDisplay, startMivo, x } from './desktop.js';

const run = promisify(execFile);

let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

// The colour of one pixel of a window, as ImageMagick names it ("srgb(18,18,18)").
async function pixel(windowId, left, top) {
  const shot = join(tmpdir(), `mivo-shot-${windowId}-${Date.now()}.png`);
  await x(screen.display, 'import', '-window', windowId, shot);
  const colour = await x(screen.display, 'convert', shot, '-format', `%[pixel:p{${left},${top}}]`, 'info:');
  await rm(shot, { force: true });
  return colour;
}

// The dark palette's page background is #121212; the capture may be off by a step.
const isDarkBackground = (colour) => {
  const channels = colour.match(/\d+/g)?.map(Number) ?? [];
  return channels.length >= 3 && channels.slice(0, 3).every((c) => c >= 14 && c <= 22);
};

// The page's first paint follows its load event by a moment, and the browser may replace its
// window while it settles: waits until a window of the application shows the page background
// beside the column, for ten seconds at most. Returns that window, or nothing.
async function windowShowingPage(knownWindow) {
  for (let attempt = 0; attempt < 50; attempt++) {
    const windowId = knownWindow ?? (await mivoWindows(screen.display))[0];
    if (windowId && isDarkBackground(await pixel(windowId, 5, 400).catch(() => ''))) return windowId;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return undefined;
}


test('opens its window on the page, answers every request, and ends with 0 when closed', async () => {
  const { home, remove } = await makeHome();
  try {
    const mivo = startMivo({ display: screen.display, home });
    await mivo.waitForLine(/^mivo: page loaded/);
    // The page draws in its dark palette by default: the page background beside the column.
    const windowId = await windowShowingPage();
    assert.ok(windowId, 'a visible window showing the page in its dark palette');
    const geometry = await x(screen.display, 'xdotool', 'getwindowgeometry', windowId);
    assert.match(geometry, /Geometry: 480x820/);

    await mivo.waitForLine(/^mivo: answered 200 text\/html http:\/\/mivo\.localhost\/index\.html$/);
    await mivo.waitForLine(/^mivo: answered 200 application\/json http:\/\/mivo\.localhost\/manifest\.json$/);
    // The service worker's script is fetched outside the page, and still never reaches the network.
    await mivo.waitForLine(/^mivo: answered 200 text\/javascript http:\/\/mivo\.localhost\/service-worker\.js$/);
    assert.ok(mivo.lines.filter((line) => line.startsWith('mivo: answered')).every((line) => / 200 /.test(line)));

    // Made smaller than its minimum, the window is brought back to 380 x 600; larger is free.
    for (const [width, height, expected] of [['200', '300', '380x600'], ['900', '1000', '900x1000']]) {
      await x(screen.display, 'xdotool', 'windowsize', windowId, width, height);
      let seen = '';
      for (let attempt = 0; attempt < 25 && !seen.includes(`Geometry: ${expected}`); attempt++) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        seen = await x(screen.display, 'xdotool', 'getwindowgeometry', windowId);
      }
      assert.match(seen, new RegExp(`Geometry: ${expected}`));
    }

    await stat(join(home, DATA_FOLDER));
    await closeWindow(screen.display, windowId);
    assert.equal(await exitWithin(mivo), 0);
    await stat(join(home, DATA_FOLDER, 'Default')); // the browser's data outlives the run
  } finally {
    await remove();
  }
});

test('page zoom by keyboard and wheel is off', async () => {
  const { home, remove } = await makeHome();
  try {
    const mivo = startMivo({ display: screen.display, home });
    await mivo.waitForLine(/^mivo: page loaded/);
    const windowId = await windowShowingPage();
    assert.ok(windowId);
    await new Promise((resolve) => setTimeout(resolve, 1000)); // the MIDI banner's answer, the fonts' fallback
    const shot = async (name) => {
      const file = join(home, name);
      await x(screen.display, 'import', '-window', windowId, file);
      return file;
    };
    const before = await shot('before.png');
    await x(screen.display, 'xdotool', 'mousemove', '--window', windowId, '200', '400');
    await x(screen.display, 'xdotool', 'windowfocus', '--sync', windowId);
    await x(screen.display, 'xdotool', 'key', 'ctrl+plus', 'ctrl+equal', 'ctrl+minus');
    await x(screen.display, 'xdotool', 'keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const afterKeys = await shot('after.png');
    const { stderr } = await run('compare', ['-metric', 'AE', before, afterKeys, 'null:']).catch((error) => error);
    assert.equal(Number(stderr.trim()), 0, 'the page looks the same after the zoom keys and wheel');
    await closeWindow(screen.display, windowId);
    assert.equal(await exitWithin(mivo), 0);
  } finally {
    await remove();
  }
});

test('two starts at the same moment with the same home both get a working window', async () => {
  const { home, remove } = await makeHome();
  try {
    const runs = [startMivo({ display: screen.display, home }), startMivo({ display: screen.display, home })];
    for (const run of runs) {
      await run.waitForLine(/^mivo: page loaded/);
      await run.waitForLine(/^mivo: answered 200 text\/html .*index\.html$/);
    }
    // The browser keeps one process per profile: one run has the data folder, the other a profile
    // of its own inside it.
    const profiles = await Promise.all(runs.map((run) => run.profile()));
    const dataFolder = join(home, DATA_FOLDER);
    const own = profiles.find((profile) => profile !== dataFolder);
    assert.ok(profiles.includes(dataFolder), profiles.join(', '));
    assert.match(own, /com\.example\.mivo\/instances\/\d+$/);

    const windows = await mivoWindows(screen.display, 2);
    assert.equal(windows.length, 2);
    // Without a window manager both open at the same place; an X server keeps no hidden pixels.
    await x(screen.display, 'xdotool', 'windowmove', windows[1], '600', '10');
    for (const windowId of windows) assert.ok(await windowShowingPage(windowId), `window ${windowId} shows the page`);
    for (const windowId of windows) await closeWindow(screen.display, windowId);
    assert.deepEqual(await Promise.all(runs.map((run) => exitWithin(run))), [0, 0]);
    await assert.rejects(stat(own), 'the run with a profile of its own cleans it up');
  } finally {
    await remove();
  }
});

test('start-up failures: one line on stderr and status 101', async () => {
  const { home, remove } = await makeHome();
  const bin = await mkdtemp(join(tmpdir(), 'mivo-e2e-bin-'));
  try {
    const fakeChromium = join(bin, 'chromium');
    await writeFile(fakeChromium, '#!/bin/sh\nexit 3\n');
    await chmod(fakeChromium, 0o755);
    const unwritable = join(home, 'file-not-folder');
    await writeFile(unwritable, '');
    const cases = [
      { name: 'no browser on PATH', env: { PATH: join(bin, 'nothing-here') }, expect: /no Chromium-family browser.*chromium.*apt install chromium/ },
      { name: 'a browser that dies at once', env: { PATH: bin }, expect: /browser/ },
      { name: 'a data folder that cannot be made', env: { XDG_DATA_HOME: unwritable }, expect: /data folder/ },
      { name: 'no display', env: { DISPLAY: '', WAYLAND_DISPLAY: '' }, expect: /no display.* DISPLAY .* WAYLAND_DISPLAY / },
    ];
    for (const c of cases) {
      const { stderr, code } = await run(MIVO, [], {
        env: { ...process.env, DISPLAY: screen.display, HOME: home, XDG_DATA_HOME: '', ...c.env },
      }).then(
        () => ({ code: 0, stderr: '' }),
        (error) => error,
      );
      assert.equal(code, 101, c.name);
      const lines = stderr.trim().split('\n');
      assert.equal(lines.length, 1, `${c.name}: ${stderr}`);
      assert.match(lines[0], /^mivo: failed to set up the application: /, c.name);
      assert.match(lines[0], c.expect, c.name);
    }
  } finally {
    await remove();
    await rm(bin, { recursive: true, force: true });
  }
});

test('the window shows the page background from its first moment, never a light one', async () => {
  const { home, remove } = await makeHome();
  // Captures of the window, one right after the other, from its first appearance until a moment
  // after the page has loaded; then each one's brightness, 0 for black and 1 for white.
  const shots = join(home, 'shots');
  await mkdir(shots);
  const capture = spawn('sh', ['-c', `while :; do
    w=$(xdotool search --onlyvisible --class Mivo 2>/dev/null | head -n 1)
    [ -n "$w" ] && import -window "$w" "${shots}/$(date +%s%N).png" 2>/dev/null
  done`], { env: { ...process.env, DISPLAY: screen.display }, stdio: 'ignore', detached: true });
  const stopCapture = () => {
    try {
      process.kill(-capture.pid, 'SIGKILL');
    } catch {
      // already stopped
    }
  };
  try {
    // Until the browser's first paint the window shows the desktop theme's own background, which
    // is Mivo's to leave alone: a dark desktop theme here, so that any light frame is Mivo's.
    const mivo = startMivo({ display: screen.display, home, env: { GTK_THEME: 'Adwaita:dark' } });
    await mivo.waitForLine(/^mivo: page loaded/);
    await delay(1000);
    stopCapture();
    const brightness = [];
    for (const name of (await readdir(shots)).sort()) {
      const value = await x(screen.display, 'convert', join(shots, name), '-format', '%[fx:mean]', 'info:').catch(() => '');
      if (value) brightness.push(Number(value));
    }
    const page = brightness.at(-1);
    assert.ok(brightness.some((value) => value !== page), `the window was seen before the page showed: ${brightness.join(' ')}`);
    assert.ok(brightness.every((value) => value < 0.3), `window brightness over time: ${brightness.join(' ')}`);
    const [windowId] = await mivoWindows(screen.display);
    await closeWindow(screen.display, windowId);
    assert.equal(await exitWithin(mivo), 0);
  } finally {
    stopCapture();
    await remove();
  }
});

test('--version and --help answer on stdout, without a window', async () => {
  for (const [option, expected] of [
    ['--version', /^mivo 0\.1\.0\n$/],
    ['--help', /^Usage: mivo \[--version \| --help\]\nMivo turns one voice or one instrument into MIDI\.[^\n]+\n$/],
  ]) {
    const { stdout, stderr } = await run(MIVO, [option], { env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' } });
    assert.match(stdout, expected, option);
    assert.equal(stderr, '', option);
  }
});

test('without HOME, the data folder is in the home that the password database names', async () => {
  const elsewhere = await mkdtemp(join(tmpdir(), 'mivo-e2e-cwd-'));
  try {
    const env = { ...process.env, DISPLAY: screen.display, MIVO_LOG: '1', XDG_DATA_HOME: '', PATH: join(elsewhere, 'no-browser') };
    delete env.HOME;
    // No browser on PATH: the run ends before it makes any folder, having said where it would.
    const { code, stderr } = await run(MIVO, [], { env, cwd: elsewhere }).catch((error) => error);
    assert.equal(code, 101);
    const line = stderr.split('\n').find((l) => l.startsWith('mivo: data folder '));
    assert.equal(line, `mivo: data folder ${join(userInfo().homedir, DATA_FOLDER)}`);
  } finally {
    await rm(elsewhere, { recursive: true, force: true });
  }
});
