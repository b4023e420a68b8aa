// Starts Debian's Chromium headless and serves the built page on the origin the shell serves it
// on, http://mivo.localhost/, by intercepting the requests: no server, no port.
import { chromium } from 'playwright-core';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ORIGIN = 'http://mivo.localhost';
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const DIST = process.env.MIVO_DIST ?? join(root, 'build/dist');
export const BUILD = process.env.MIVO_BUILD ?? join(root, 'build');

// The machine's network is closed: without these, Chromium keeps trying to reach its services.
const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// `env` adds to the browser's environment (a sound server's address, for one); the browser is
// not muted, so what a page plays reaches that server.
export async function launchBrowser(extraArgs = [], { env = {} } = {}) {
  const rootOnly = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, ...rootOnly, ...extraArgs],
    ignoreDefaultArgs: ['--mute-audio'],
    env: { ...process.env, ...env },
  });
}

const CONTENT_TYPES = { '.html': 'text/html; charset=utf-8', '.json': 'application/json' };

// Answers the page's own origin from the built files, as the shell does: anything it does not
// hold is answered with the page itself. Every other address is cut off.
async function serveBuiltPage(route) {
  const path = new URL(route.request().url()).pathname.replace(/^\/+/, '');
  const name = ['index.html', 'manifest.json'].includes(path) ? path : 'index.html';
  const body = await readFile(join(DIST, name));
  await route.fulfill({ status: 200, body, contentType: CONTENT_TYPES[name.slice(name.lastIndexOf('.'))] });
}

// An init script: the page's MIDI request never settles. Headless MIDI access answers differently
// from machine to machine, so the banner and the output list keep the texts the markup gives them.
export const pendingMidi = () => {
  Navigator.prototype.requestMIDIAccess = () => new Promise(() => {});
};

// Opens the page in a new context. Options: colorScheme ('light' or 'dark'), theme (a stored
// value of the `theme` key, or undefined for none), width and height, initScripts (run before the
// page's own scripts). Returns { page, context, console } where console collects every message.
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({
    colorScheme: options.colorScheme ?? 'light',
    viewport: { width: options.width ?? 480, height: options.height ?? 820 },
    acceptDownloads: true,
  });
  await context.route('**/*', (route) =>
    route.request().url().startsWith(`${ORIGIN}/`) ? serveBuiltPage(route) : route.abort('internetdisconnected'),
  );
  if (options.theme !== undefined) {
    await context.addInitScript((value) => {
      if (window.location.origin === 'http://mivo.localhost') window.localStorage.setItem('theme', value);
    }, options.theme);
  }
  for (const script of options.initScripts ?? []) await context.addInitScript(script);
  const page = await context.newPage();
  const messages = [];
  page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => messages.push({ type: 'pageerror', text: String(error) }));
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'load' });
  return { page, context, console: messages };
}
