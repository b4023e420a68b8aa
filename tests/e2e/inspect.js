// Looks into the real mivo window through the debugging port that the test's browser wrapper
// opens (makeBrowserWrapper), alongside the pipe that mivo itself drives. Needs Node's WebSocket.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { closeWindow, delay, exitWithin, mivoWindows, startMivo, waitFor, x } from './desktop.js';

const PAGE = 'http://mivo.localhost/';

// The debugging port that the browser on `profileFolder` chose, and its browser target's path,
// from the file it writes there.
export async function devToolsEndpoint(profileFolder) {
  const active = await waitFor(() => readFile(join(profileFolder, 'DevToolsActivePort'), 'utf8'));
  if (!active) throw new Error(`no DevToolsActivePort in ${profileFolder}`);
  const [port, path] = active.trim().split('\n');
  return { port, path };
}

// Connects to the browser that runs on `profileFolder` and attaches to Mivo's page.
export async function inspectWindow(profileFolder) {
  const { port, path } = await devToolsEndpoint(profileFolder);
  const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('cannot reach the browser'));
  });
  let nextId = 1;
  const pending = new Map();
  const events = [];
  socket.onmessage = ({ data }) => {
    const message = JSON.parse(data);
    if (message.method) events.push(message);
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
    else waiter.resolve(message.result);
  };
  const call = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, method });
      socket.send(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }));
    });
  const pages = async () => (await call('Target.getTargets')).targetInfos.filter((t) => t.type === 'page');
  const mivoPage = await waitFor(async () => (await pages()).find((t) => t.url.startsWith(PAGE)));
  if (!mivoPage) throw new Error('no page of Mivo in the browser');
  const { sessionId } = await call('Target.attachToTarget', { targetId: mivoPage.targetId, flatten: true });

  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await call(
      'Runtime.evaluate',
      { expression, returnByValue: true, awaitPromise: true },
      sessionId,
    );
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };
  return {
    call,
    sessionId,
    evaluate,
    pages,
    // Starts following the browser's windows; resolves to a function that lists each window
    // created since, even one closed at once, as { url, closed }.
    async watchWindows() {
      const known = new Set((await call('Target.getTargets')).targetInfos.map((t) => t.targetId));
      await call('Target.setDiscoverTargets', { discover: true });
      return async () => {
        await call('Target.getTargets'); // its reply comes after every event sent before it
        const destroyed = new Set(events.filter((e) => e.method === 'Target.targetDestroyed').map((e) => e.params.targetId));
        return events
          .filter(({ method, params }) => method === 'Target.targetCreated' && params.targetInfo.type === 'page')
          .filter(({ params }) => !known.has(params.targetInfo.targetId))
          .map(({ params }) => ({ url: params.targetInfo.url, closed: destroyed.has(params.targetInfo.targetId) }));
      };
    },
    // Clicks the middle of the element `selector` with the X pointer, as a user would, with the
    // left button or the one given.
    async click(display, windowId, selector, button = 1) {
      const { left, top } = await evaluate(`(() => {
        const element = document.querySelector(${JSON.stringify(selector)});
        element.scrollIntoView({ block: 'center' });
        const box = element.getBoundingClientRect();
        return { left: Math.round(box.left + box.width / 2), top: Math.round(box.top + box.height / 2 + outerHeight - innerHeight) };
      })()`);
      await x(display, 'xdotool', 'mousemove', '--window', windowId, String(left), String(top), 'click', String(button));
      await delay(100);
    },
    // Chooses files in the file input `selector`, as the file chooser would.
    async chooseFiles(selector, files) {
      const { result } = await call('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` }, sessionId);
      if (!result.objectId) throw new Error(`no element ${selector}: ${JSON.stringify(result)} at ${await evaluate("location.href")}`);
      await call("DOM.setFileInputFiles", { objectId: result.objectId, files }, sessionId);
    },
    close: () => socket.close(),
  };
}

// Starts mivo (its browser on PATH from a wrapper in `env`), waits for its page, and looks into
// its window.
export async function openMivo({ display, home, env = {} }) {
  const mivo = startMivo({ display, home, env });
  await mivo.waitForLine(/^mivo: page loaded/);
  const profile = await mivo.profile();
  const page = await inspectWindow(profile);
  const [windowId] = await mivoWindows(display);
  if (!windowId) throw new Error('no window of the application');
  return { mivo, profile, page, windowId };
}

// Closes the window as a user does; resolves to the run's exit status.
export async function closeMivo(display, { mivo, page, windowId }) {
  page.close();
  await closeWindow(display, windowId);
  return exitWithin(mivo);
}
