// A private sound server for the tests that capture for real: Debian's PulseAudio in a folder of
// its own, with a null sink whose monitor, remapped, is the default microphone (a browser lists no
// monitor as a microphone). What is played into the sink comes back through the browser's real
// capture. Each caller gets its own server, so suites that run at once never share one.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const SINK = 'mivo_sink';
const MICROPHONE = 'mivo_mic';

// Starts the server; resolves to { env, play, stop }. `env` is what a client needs in its
// environment (the browser, pactl, pacat); `rate` is the sink's and the microphone's.
export async function startSoundServer({ rate = 44100 } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'mivo-pulse-'));
  const socket = join(dir, 'native');
  // The server keeps its runtime files, state and cookie in the folder, never in the user's.
  const own = { XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir, PULSE_CONFIG_PATH: dir, HOME: dir };
  const server = spawn(
    'pulseaudio',
    [
      '-n',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--use-pid-file=no',
      '--disable-shm=yes',
      '--log-target=stderr',
      '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      '-L', `module-null-sink sink_name=${SINK} rate=${rate} channels=1`,
      '-L', `module-remap-source master=${SINK}.monitor source_name=${MICROPHONE} channels=1`,
      '-L', 'module-always-sink',
    ],
    { env: { ...process.env, ...own }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let log = '';
  server.stderr.on('data', (chunk) => (log += chunk));
  const ended = new Promise((resolve) => server.once('exit', resolve));
  const env = { PULSE_SERVER: `unix:${socket}` };
  const client = { ...process.env, ...env };
  const stop = async () => {
    server.kill('SIGTERM');
    await ended;
    await rm(dir, { recursive: true, force: true });
  };
  try {
    // Ready once its socket answers.
    for (let waited = 0; ; waited += 50) {
      if (server.exitCode !== null) throw new Error(`pulseaudio ended:\n${log}`);
      if (await stat(socket).then(() => true, () => false)) {
        if (await run('pactl', ['info'], { env: client }).then(() => true, () => false)) break;
      }
      if (waited > 30000) throw new Error(`pulseaudio did not answer:\n${log}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await run('pactl', ['set-default-sink', SINK], { env: client });
    await run('pactl', ['set-default-source', MICROPHONE], { env: client });
  } catch (error) {
    await stop();
    throw error;
  }
  // Plays mono float samples into the sink; resolves once the player has handed them all over.
  const play = (samples, sampleRate = rate) =>
    new Promise((resolve, reject) => {
      const player = spawn(
        'pacat',
        // pacat's own buffering (two seconds) keeps a loaded machine from breaking the tone up.
        ['--playback', `--device=${SINK}`, '--raw', '--format=float32le', `--rate=${sampleRate}`, '--channels=1'],
        { env: client, stdio: ['pipe', 'ignore', 'pipe'] },
      );
      let errors = '';
      player.stderr.on('data', (chunk) => (errors += chunk));
      player.on('error', reject);
      player.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`pacat ended with ${code}: ${errors}`))));
      player.stdin.end(Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength));
    });
  return { env, play, stop };
}
