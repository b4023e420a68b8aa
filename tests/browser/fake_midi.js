// A Web MIDI stand-in installed before the page loads (these machines have no MIDI ports). It
// records every message sent, with the port it went to, and lets a test add and remove ports.
// Use: context.addInitScript(installFakeMidi, { mode: 'grant' | 'refuse' | 'absent', ports: [[id, name], ...] }).
// In the page, window.fakeMidi has: sent (list of { port, bytes }), requests (the options of each
// access request), addPort(id, name), removePort(id).
export function installFakeMidi({ mode = 'grant', ports = [] } = {}) {
  const outputs = new Map();
  const access = { inputs: new Map(), outputs, sysexEnabled: false, onstatechange: null };
  const fake = { sent: [], requests: [] };
  const makePort = (id, name) => ({
    id,
    name,
    type: 'output',
    state: 'connected',
    connection: 'closed',
    send(bytes) {
      fake.sent.push({ port: id, bytes: Array.from(bytes) });
    },
  });
  const notify = (port) => access.onstatechange?.({ port });
  fake.addPort = (id, name) => {
    const port = makePort(id, name);
    outputs.set(id, port);
    notify(port);
  };
  fake.removePort = (id) => {
    const port = outputs.get(id);
    outputs.delete(id);
    if (port) notify({ ...port, state: 'disconnected' });
  };
  for (const [id, name] of ports) outputs.set(id, makePort(id, name));
  window.fakeMidi = fake;
  if (mode === 'absent') {
    delete Navigator.prototype.requestMIDIAccess;
    return;
  }
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', {
    configurable: true,
    value(options) {
      fake.requests.push(options);
      return mode === 'grant'
        ? Promise.resolve(access)
        : Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    },
  });
}
