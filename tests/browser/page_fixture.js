// The fixture of a suite of page tests: a browser and a temporary folder, made before the suite's
// tests and removed after them, and the pages that a test opens, closed after it.
import { after, afterEach, before } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPage, pendingMidi } from './harness.js';

// Returns { browser, dir, open(options) }, the first two filled in once the suite's tests begin.
// open takes openPage's options, runs pendingMidi before the other init scripts, and returns what
// openPage returns. `prepare(fixture)` fills the folder: it runs in the same hook, once the folder
// is there, since a module's own hooks at the top level start at once, not one after another.
export function pageFixture(prefix, prepare = async () => {}) {
  let contexts = [];
  const fixture = {
    browser: null,
    dir: null,
    open: async (options = {}) => {
      const opened = await openPage(fixture.browser, { ...options, initScripts: [pendingMidi, ...(options.initScripts ?? [])] });
      contexts.push(opened.context);
      return opened;
    },
  };
  before(async () => {
    fixture.dir = await mkdtemp(join(tmpdir(), prefix));
    await prepare(fixture);
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    await fixture.browser?.close();
    if (fixture.dir) await rm(fixture.dir, { recursive: true, force: true });
  });
  afterEach(async () => {
    await Promise.all(contexts.map((context) => context.close()));
    contexts = [];
  });
  return fixture;
}
