// A private X display (Xvfb) for the end-to-end tests, and the real mivo binary started on it.
import { execFile, spawn } from 'node:child_process';
import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const MIVO = process.env.MIVO_BINARY && resolve(process.env.MIVO_BINARY);

// Starts Xvfb on a free display; resolves to { display, stop }.
export function startDisplay() {
  return new Promise((resolve, reject) => {
    // -noreset: an X server otherwise resets when its last client leaves, and a browser that
    // connects at that moment finds no display.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, stop: () => xvfb.kill() });
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

// A home folder of its own for each test; removing it also ends any mivo the test left running
// (a failed assertion skips the window's close).
const running = new Set();
export async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), 'mivo-e2e-home-'));
  return {
    home,
    remove: async () => {
      for (const child of running) child.kill('SIGTERM');
      await Promise.all([...running].map((child) => new Promise((resolve) => child.once('exit', resolve))));
      await rm(home, { recursive: true, force: true });
    },
  };
}

// Starts mivo (or `binary`) with MIVO_LOG on; `lines` collects its stderr lines, `exited`
// resolves to its status (null when a signal ended it, `signal` then names the signal).
export function startMivo({ display, home, env = {}, binary = MIVO }) {
  const child = spawn(binary, [], {
    env: { ...process.env, DISPLAY: display, HOME: home, MIVO_LOG: '1', XDG_DATA_HOME: '', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let partial = '';
  const waiters = [];
  child.stderr.on('data', (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
    for (const waiter of [...waiters]) waiter();
  });
  running.add(child);
  let signal = null;
  const exited = new Promise((resolve) =>
    child.on('exit', (code, endedBy) => {
      running.delete(child);
      signal = endedBy;
      resolve(code);
    }),
  );
  // Resolves with the first line matching `pattern`; rejects if the process ends first.
  const waitForLine = (pattern, timeoutMs = 60000) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const line = lines.find((l) => pattern.test(l));
        if (!line) return false;
        waiters.splice(waiters.indexOf(check), 1);
        clearTimeout(timer);
        resolve(line);
        return true;
      };
      const timer = setTimeout(() => reject(new Error(`no line like ${pattern} in:\n${lines.join('\n')}`)), timeoutMs);
      exited.then((code) => {
        if (!lines.some((l) => pattern.test(l))) {
          clearTimeout(timer);
          reject(new Error(`mivo ended (${code}) before ${pattern}:\n${lines.join('\n')}`));
        }
      });
      if (!check()) waiters.push(check);
    });
  // The profile folder the run gave its browser, from its log.
  const profile = async () => (await waitForLine(/^mivo: profile /)).slice('mivo: profile '.length);
  return { child, lines, exited, waitForLine, profile, signal: () => signal };
}

// The browser process that a mivo started (its one child).
export async function browserPid(mivo) {
  const pid = mivo.child.pid;
  const children = (await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8')).trim().split(/\s+/);
  return Number(children[0]);
}

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Where a run keeps the page's data, below its HOME.
export const DATA_FOLDER = '.local/share/com.example.mivo';

// Ctrl+W typed into the focused window, as a user would close it (the browser ignores keys sent
// to a window without the focus). The run's exit status tells whether the close worked.
export async function closeWindow(display, windowId) {
  await x(display, 'xdotool', 'windowfocus', '--sync', windowId);
  await x(display, 'xdotool', 'key', 'ctrl+w');
}

// A run's exit status, or a failure after `ms` (a window that did not close). The bound only
// catches a run that never ends: with two suites beside it on two cores, a browser's shutdown
// once took longer than 20 s. The timer does not keep the test process alive once the run has
// ended.
export function exitWithin(mivo, ms = 60000) {
  return Promise.race([
    mivo.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error('mivo did not end')), ms).unref()),
  ]);
}

// Polls `probe` until it gives a truthy value, for `ms` at most; returns the last value.
export async function waitFor(probe, ms = 20000, every = 200) {
  const deadline = Date.now() + ms;
  let value;
  while (!(value = await probe().catch(() => undefined)) && Date.now() < deadline) await delay(every);
  return value;
}

// A PATH folder with what mivo starts: the system's Chromium with a debugging port that the
// tests look through (inspect.js), optionally a fake microphone playing a WAV file, and an
// xdg-open that only notes each argument list it was given, one JSON line per call.
export async function makeBrowserWrapper({ microphoneWav } = {}) {
  const bin = await mkdtemp(join(tmpdir(), 'mivo-e2e-bin-'));
  const { stdout } = await run('sh', ['-c', 'command -v chromium']);
  const flags = ['--remote-debugging-port=0', '--remote-allow-origins=*'];
  // Only the fake device: the permission prompt stays the browser's own, so a microphone that
  // the host did not grant is never heard.
  if (microphoneWav) flags.push('--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${microphoneWav}`);
  await writeFile(join(bin, 'chromium'), `#!/bin/sh\nexec '${stdout.trim()}' "$@" ${flags.map((f) => `'${f}'`).join(' ')}\n`);
  const openedFile = join(bin, 'opened.jsonl');
  await writeFile(
    join(bin, 'xdg-open'),
    `#!/usr/bin/env node\nrequire('fs').appendFileSync(${JSON.stringify(openedFile)}, JSON.stringify(process.argv.slice(2)) + '\\n');\n`,
  );
  await chmod(join(bin, 'chromium'), 0o755);
  await chmod(join(bin, 'xdg-open'), 0o755);
  return {
    env: { PATH: `${bin}:${process.env.PATH}` },
    // Each call's arguments, in order.
    opened: async () =>
      (await readFile(openedFile, 'utf8').catch(() => '')).split('\n').filter(Boolean).map((line) => JSON.parse(line)),
    remove: () => rm(bin, { recursive: true, force: true }),
  };
}

export async function x(display, command, ...args) {
  const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

// The visible windows of the application's class, once there are at least `count` of them (or
// what there is after ten seconds; with a count of 0, what there is now).
export async function mivoWindows(display, count = 1) {
  let windows = [];
  for (let attempt = 0; attempt === 0 || (attempt < 50 && windows.length < count); attempt++) {
    if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 200));
    try {
      windows = (await x(display, 'xdotool', 'search', '--onlyvisible', '--class', 'Mivo')).split('\n').filter(Boolean);
    } catch {
      windows = []; // xdotool exits 1 when nothing matches
    }
  }
  return windows;
}
