// A headless browser of the benchmarks' own, with its root process, for what /proc tells of it.
import { readFileSync, readdirSync } from 'node:fs';
import { launchBrowser } from '../tests/browser/harness.js';
import { processTree } from './chromium_processes.mjs';

const childrenOfThisProcess = () =>
  readdirSync('/proc').filter((pid) => {
    try {
      return /^PPid:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] === String(process.pid);
    } catch {
      return false;
    }
  });

const residentBytes = (pid) => {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0; // gone meanwhile
  }
};

// A browser launched with launchBrowser's arguments, and its root process: the child of this
// process that was not there before.
export async function browserWithRoot(...launchArguments) {
  const before = new Set(childrenOfThisProcess());
  const browser = await launchBrowser(...launchArguments);
  return { browser, rootPid: childrenOfThisProcess().find((pid) => !before.has(pid)) };
}

// A browser of its own, with its root process and the resident memory of its processes (its
// renderer and the renderer's workers among them) in bytes: what a page holds shows there and
// nowhere else.
export async function measuredBrowser() {
  const { browser, rootPid } = await browserWithRoot();
  const memory = () => processTree(rootPid).reduce((total, pid) => total + residentBytes(pid), 0);
  return { browser, memory, rootPid };
}
