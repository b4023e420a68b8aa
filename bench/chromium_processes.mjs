// What a browser's processes and threads spend, from /proc: CPU time in user and system mode and
// minor page faults (each fresh page the process touches), so that a benchmark can put the cost
// of a conversion to the machine beside its wall time. Linux only.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

// The fields of a stat line after the command name, which may hold spaces and parentheses.
function statFields(path) {
  const line = readFileSync(path, 'utf8');
  return line.slice(line.lastIndexOf(')') + 2).split(' ');
}

// minflt is field 10 of stat, utime 14 and stime 15 (1-based, counting pid and comm).
const costOf = (fields) => ({
  user: Number(fields[11]) / TICKS_PER_SECOND,
  system: Number(fields[12]) / TICKS_PER_SECOND,
  minorFaults: Number(fields[7]),
});

function parents() {
  const table = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      table.set(pid, statFields(`/proc/${pid}/stat`)[1]);
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// The root process and every process below it.
export function processTree(rootPid) {
  const table = parents();
  const within = (pid) => pid === rootPid || (table.has(pid) && pid !== '1' && within(table.get(pid)));
  return [...table.keys()].filter(within);
}

// Chromium names a child's kind in its command line (--type=renderer); the root has none.
function kindOf(pid) {
  const commandLine = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  const type = /--type=([\w-]+)/.exec(commandLine)?.[1] ?? 'browser';
  const service = /--utility-sub-type=[\w.]*?(\w+)Service\b/.exec(commandLine)?.[1];
  return service ? `${type} (${service.toLowerCase()})` : type;
}

// pid -> { kind, user, system, minorFaults }: a process's figures include its ended threads'.
export function processCosts(rootPid) {
  const costs = new Map();
  for (const pid of processTree(rootPid)) {
    try {
      costs.set(pid, { kind: kindOf(pid), ...costOf(statFields(`/proc/${pid}/stat`)) });
    } catch {
      // gone meanwhile
    }
  }
  return costs;
}

// What each process spent between two readings, summed by kind, largest first.
export function costsBetween(before, after) {
  const byKind = new Map();
  for (const [pid, now] of after) {
    const then = before.get(pid) ?? { user: 0, system: 0, minorFaults: 0 };
    const sum = byKind.get(now.kind) ?? { kind: now.kind, processes: 0, user: 0, system: 0, minorFaults: 0 };
    sum.processes++;
    sum.user += now.user - then.user;
    sum.system += now.system - then.system;
    sum.minorFaults += now.minorFaults - then.minorFaults;
    byKind.set(now.kind, sum);
  }
  return [...byKind.values()].sort((a, b) => b.user + b.system - (a.user + a.system));
}

// tid -> { user, system, minorFaults } of the threads of the tree's processes that wanted({ name,
// kind, main }) picks: the thread's name, its process's kind, and whether it is the process's main
// thread (which carries the process's own name, so is told apart by its id).
export function threadCosts(rootPid, wanted) {
  const costs = new Map();
  for (const pid of processTree(rootPid)) {
    let tids = [];
    let kind = '';
    try {
      tids = readdirSync(`/proc/${pid}/task`);
      kind = kindOf(pid);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        if (!wanted({ name, kind, main: tid === pid })) continue;
        costs.set(tid, costOf(statFields(`/proc/${pid}/task/${tid}/stat`)));
      } catch {
        // ended meanwhile
      }
    }
  }
  return costs;
}

// Reads the matching threads every period until stopped, keeping each one's last figures: a
// thread that ends before the reading stops still counts. Returns stop(), which gives what each
// thread spent since the watch began.
export function watchThreads(rootPid, wanted, periodMs = 50) {
  const start = threadCosts(rootPid, wanted);
  const last = new Map(start);
  const read = () => {
    for (const [tid, cost] of threadCosts(rootPid, wanted)) last.set(tid, cost);
  };
  const timer = setInterval(read, periodMs);
  return () => {
    clearInterval(timer);
    read();
    const spent = [];
    for (const [tid, now] of last) {
      const then = start.get(tid) ?? { user: 0, system: 0, minorFaults: 0 };
      const user = now.user - then.user;
      const system = now.system - then.system;
      if (user + system > 0) spent.push({ tid, user, system, minorFaults: now.minorFaults - then.minorFaults });
    }
    return spent;
  };
}
