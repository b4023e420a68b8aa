// A private X display (Xvfb) for the end-to-end tests, and the real mivo binary started on it.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const MIVO = process.env.MIVO_BINARY;

// Starts Xvfb on a free display; resolves to { display, stop }.
export function startDisplay() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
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

// Starts mivo with MIVO_LOG on; `lines` collects its stderr lines, `exited` resolves to its status.
export function startMivo({ display, home, env = {} }) {
  const child = spawn(MIVO, [], {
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
  const exited = new Promise((resolve) =>
    child.on('exit', (code) => {
      running.delete(child);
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
  return { child, lines, exited, waitForLine };
}

export async function x(display, command, ...args) {
  const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

// The visible windows of the application's class, once there are at least `count` of them (or
// what there is after ten seconds).
export async function mivoWindows(display, count = 1) {
  let windows = [];
  for (let attempt = 0; attempt < 50 && windows.length < count; attempt++) {
    if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 200));
    try {
      windows = (await x(display, 'xdotool', 'search', '--onlyvisible', '--class', 'Mivo')).split('\n').filter(Boolean);
    } catch {
      windows = []; // xdotool exits 1 when nothing matches
    }
  }
  return windows;
}
