// Long recordings in the page, each in a browser of its own, from the click on Convert to the
// result: a 2-hour stereo 48 kHz 16-bit WAV file, beyond what the browser's decoder takes, which
// the page streams from the file, beside a 60-minute mono 44.1 kHz 16-bit one, which it decodes
// whole as it always has. For each: wall time, the browser's CPU time and minor page faults by
// process, and its peak memory above its level with the page loaded and the file chosen; the
// MIDI file beside mivo-convert's for the streamed one. The files are made from the benchmark
// audio (bench/make_test_audio.sh) in a temporary folder and removed at the end.
//
// Usage: node bench/long_file_bench.mjs            (after cmake --build build)
// Environment: MIVO_BUILD, MIVO_DIST (as for the browser tests), BEFORE_ROOT (a source tree of
// another revision with its build/: the 60-minute file also through its page, whose MIDI file
// must be this page's), TMPDIR (where the files are made: 1.7 GB).
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { countDecodes } from '../tests/browser/decode_count.js';
import { BUILD, ORIGIN, openPage, pendingMidi } from '../tests/browser/harness.js';
import { costsBetween, processCosts } from './chromium_processes.mjs';
import { measuredBrowser } from './measured_browser.mjs';

const run = promisify(execFile);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const CONVERT = join(BUILD, 'tools/mivo_convert/mivo-convert');
const SOURCE = join(root, 'build/bench-audio/realistic-10min.wav');
const BEFORE_ROOT = process.env.BEFORE_ROOT && resolve(process.env.BEFORE_ROOT);

// The 10-minute mix repeated: stereo with the right channel 0.25 s behind the left, so that the
// channels differ as a real stereo recording's do, and mono.
const FILES = [
  {
    name: 'two-hours-stereo-48k.wav',
    sox: ['-b', '16', '-r', '48000', '-c', '2'],
    effects: ['remix', '1', '1', 'delay', '0', '0.25', 'repeat', '11'],
  },
  { name: 'sixty-minutes-mono-44k.wav', sox: ['-b', '16', '-r', '44100', '-c', '1'], effects: ['repeat', '5'] },
];

// One conversion in a fresh browser: html, when given, is served as the page instead of this build's.
async function convertInBrowser(path, html) {
  const { browser, memory, rootPid } = await measuredBrowser();
  try {
    const { page } = await openPage(browser, { initScripts: [pendingMidi, countDecodes] });
    if (html) {
      await page.route(`${ORIGIN}/index.html`, (route) => route.fulfill({ status: 200, body: html, contentType: 'text/html; charset=utf-8' }));
      await page.reload({ waitUntil: 'load' });
    }
    await page.setInputFiles('#fileInput', path);
    const base = memory();
    let peak = base;
    const sampler = setInterval(() => {
      peak = Math.max(peak, memory());
    }, 50);
    const costsBefore = processCosts(rootPid);
    const start = performance.now();
    await page.click('#convertBtn');
    await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 0, polling: 100 });
    const ms = performance.now() - start;
    const costs = costsBetween(costsBefore, processCosts(rootPid));
    clearInterval(sampler);
    const result = await page.textContent('#fileResult');
    const decoded = await page.evaluate(() => window.decoded);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
    const bytes = await readFile(await download.path());
    return { ms, costs, extraBytes: peak - base, result, decoded, bytes };
  } finally {
    await browser.close();
  }
}

async function nativeConversion(path, out) {
  const { stderr } = await run('bash', ['-c', `/usr/bin/time -f '%e %U %S %M' "$0" --stdout "$1" > "$2"`, CONVERT, path, out]);
  const [wall, user, system, maxKiB] = stderr.trim().split('\n').at(-1).split(' ').map(Number);
  return { wall, user, system, maxKiB, bytes: await readFile(out) };
}

const fmt = (value, digits = 1) => value.toFixed(digits);

function report(label, seconds, r) {
  const cpu = r.costs.reduce((sum, c) => sum + c.user + c.system, 0);
  console.log(`\n${label}: ${r.decoded ? 'decoded whole' : 'streamed from the file'}, "${r.result}"`);
  console.log(`   ${fmt(r.ms / 1000)} s wall = ${fmt(seconds / (r.ms / 1000), 0)}x real time; browser CPU ${fmt(cpu)} s; peak memory above the loaded page ${fmt(r.extraBytes / 2 ** 20, 0)} MiB`);
  console.log('   process               user s   system s   minor faults');
  for (const c of r.costs.filter((cost) => cost.user + cost.system >= 0.05 || cost.minorFaults >= 1000)) {
    console.log(`   ${c.kind.padEnd(20)}${fmt(c.user, 2).padStart(8)}${fmt(c.system, 2).padStart(11)}   ${String(c.minorFaults).padStart(12)}`);
  }
}

async function main() {
  if (!existsSync(SOURCE)) {
    console.error('making the benchmark audio (bash bench/make_test_audio.sh build/bench-audio) ...');
    await run('bash', [join(root, 'bench/make_test_audio.sh'), join(root, 'build/bench-audio')]);
  }
  const dir = await mkdtemp(join(tmpdir(), 'mivo-long-files-'));
  try {
    const loadBefore = loadavg()[0];
    const made = [];
    for (const file of FILES) {
      const path = join(dir, file.name);
      console.error(`making ${file.name} ...`);
      // Without dither, so that every run makes the same file.
      await run('sox', ['-D', SOURCE, ...file.sox, path, ...file.effects]);
      const { stdout } = await run('soxi', ['-D', path]);
      made.push({ ...file, path, seconds: Number(stdout) });
    }
    console.log(`${cpus().length} x ${cpus()[0].model}, load average ${fmt(loadBefore, 2)} at the start`);

    const [long, hour] = made;
    console.error('the 2-hour file in the page ...');
    const streamed = await convertInBrowser(long.path);
    console.error('the 2-hour file with mivo-convert ...');
    const native = await nativeConversion(long.path, join(dir, 'native.mid'));
    console.error('the 60-minute file in the page ...');
    const decoded = await convertInBrowser(hour.path);
    const before = BEFORE_ROOT ? await convertInBrowser(hour.path, await readFile(join(BEFORE_ROOT, 'build/dist/index.html'), 'utf8')) : null;

    report(`${long.name} (${fmt(long.seconds / 60)} min)`, long.seconds, streamed);
    console.log(`   the MIDI file is mivo-convert's: ${streamed.bytes.equals(native.bytes) ? 'yes' : 'NO'}; mivo-convert: ${fmt(native.wall)} s wall, ${fmt(native.user + native.system)} s CPU, ${fmt(native.maxKiB / 1024, 0)} MiB resident at most`);
    report(`${hour.name} (${fmt(hour.seconds / 60)} min)`, hour.seconds, decoded);
    if (before) {
      report(`${hour.name} through BEFORE_ROOT's page`, hour.seconds, before);
      console.log(`   the same MIDI file and result as BEFORE_ROOT's page: ${before.bytes.equals(decoded.bytes) && before.result === decoded.result ? 'yes' : 'NO'}`);
    }
    console.log(`\nload average ${fmt(loadavg()[0], 2)} at the end (other work shares the machine: compare within one run)`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

await main();
