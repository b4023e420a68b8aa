// What `cmake --install` puts in place, and the installed mivo's window as the desktop sees it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, constants, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { closeWindow, exitWithin, makeHome, mivoWindows, startDisplay, startMivo, x } from './desktop.js';

const run = promisify(execFile);
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

test('installs mivo, mivo-convert, a launcher that finds the window, and the icons in every hicolor size', async () => {
  const prefix = await mkdtemp(join(tmpdir(), 'mivo-e2e-prefix-'));
  const { home, remove } = await makeHome();
  try {
    await run(process.env.CMAKE_COMMAND, ['--install', process.env.MIVO_BUILD_DIR, '--prefix', prefix]);
    for (const program of ['mivo', 'mivo-convert']) await access(join(prefix, 'bin', program), constants.X_OK);

    const launcher = join(prefix, 'share/applications/com.example.mivo.desktop');
    await run('desktop-file-validate', [launcher]);
    const entry = Object.fromEntries(
      (await readFile(launcher, 'utf8')).split('\n').filter((line) => line.includes('=')).map((line) => line.split(/=(.*)/s).slice(0, 2)),
    );
    assert.equal(entry.Exec, 'mivo');
    for (const size of ICON_SIZES) {
      const icon = join(prefix, `share/icons/hicolor/${size}x${size}/apps/${entry.Icon}.png`);
      assert.equal((await run('identify', ['-format', '%w %h %[channels]', icon])).stdout, `${size} ${size} srgba`, icon);
    }

    // The installed program's window carries the X class that the launcher names, so docks and
    // task bars group it under Mivo's icon.
    const mivo = startMivo({ display: screen.display, home, binary: join(prefix, 'bin', 'mivo') });
    await mivo.waitForLine(/^mivo: page loaded/);
    const [windowId] = await mivoWindows(screen.display);
    const wmClass = await x(screen.display, 'xprop', '-id', windowId, 'WM_CLASS');
    assert.equal(wmClass.match(/"([^"]*)"$/)?.[1], entry.StartupWMClass, wmClass);
    await closeWindow(screen.display, windowId);
    assert.equal(await exitWithin(mivo), 0);
  } finally {
    await remove();
    await rm(prefix, { recursive: true, force: true });
  }
});
