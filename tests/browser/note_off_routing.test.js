// A note-off goes where its note-on went: to the same port on the same channel, whatever happens
// to the output list and the channel control while the note sounds, unless that port has gone.
// Two fake ports, the fake microphone playing A4 and silence by turns.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  A4_LOOP,
  both,
  chooseOutput,
  clickOn,
  isOn,
  lastIsOn,
  launchWithMicrophone,
  moveSlider,
  notePassed,
  openLivePage,
  pickOutput,
  startListening,
  when,
} from './live_fixtures.js';

let browser;
before(async () => {
  browser = await launchWithMicrophone(A4_LOOP);
});
after(async () => {
  await browser?.close();
});

// A message as [port, status, note] and, for a note-off, its zero: a note-on's velocity depends on
// the level the microphone brings and is not what these tests are about.
const shape = ({ port, bytes }) => [port, ...(isOn(bytes) ? bytes.slice(0, 2) : bytes)];

const removePort1 = () => window.fakeMidi.removePort('p1');

// Listening with Port 1 chosen, out of Port 1 and Port 2, on channel 1.
async function listeningOnPort1() {
  const opened = await openLivePage(browser, { midi: { mode: 'grant', ports: [['p1', 'Port 1'], ['p2', 'Port 2']] } });
  await opened.page.waitForFunction(
    () => document.getElementById('midiBanner').textContent !== 'Checking Web MIDI support...',
  );
  await chooseOutput(opened.page, 'p1');
  await startListening(opened.page);
  return opened;
}

// While A4 sounds on Port 1, channel 1: a change that sends nothing itself. Then the sounding
// note ends where it began (`ends`, [port, channel]), or nowhere once its port has gone; and the
// notes after it go to `next`, or nowhere. How many notes follow depends on the machine: a loaded
// one may break a tone into several notes, so the cases look at where each message goes and
// that every note ends, not at how many there are.
const whileSounding = [
  { change: 'the channel control moves to 16', action: moveSlider('midiChannel', 16), ends: ['p1', 0], next: ['p1', 15] },
  { change: 'the output switches to Port 2', action: pickOutput('p2'), ends: ['p1', 0], next: ['p2', 0] },
  { change: 'the output switches to none', action: pickOutput(''), ends: ['p1', 0], next: null },
  { change: 'the output switches to Port 2 and Port 1 goes', action: both(pickOutput('p2'), removePort1), ends: null, next: ['p2', 0] },
  {
    change: 'Port 1 goes and comes back',
    action: both(removePort1, () => window.fakeMidi.addPort('p1', 'Port 1')),
    ends: null,
    next: null,
  },
];

// Since the message numbered `from`, a note-off has gone to `port` on `channel`, and the last
// message is a note-off.
const endedOn = ([port, channel], from) => `({ sent }) => {
  const since = sent.slice(${from});
  return since.some((m) => m.port === ${JSON.stringify(port)} && m.bytes[0] === ${0x80 | channel}) &&
    (since.at(-1).bytes[0] & 0xf0) === 0x80;
}`;

// Follows `messages` from `sounding` (keys "port channel note"): each note-on must start a note
// that is not sounding and each note-off must end one that is. Returns what is left sounding.
function follow(messages, sounding) {
  const left = new Set(sounding);
  for (const { port, bytes } of messages) {
    const key = `${port} ${bytes[0] & 0x0f} ${bytes[1]}`;
    if (isOn(bytes)) {
      assert.ok(!left.has(key), `a second note-on for ${key}`);
      left.add(key);
    } else {
      assert.ok(left.delete(key), `a note-off for ${key}, which does not sound`);
    }
  }
  return [...left];
}

for (const { change, action, ends, next } of whileSounding) {
  test(`${change} while a note sounds`, async () => {
    const { page, context } = await listeningOnPort1();
    const changed = await when(page, lastIsOn, action);
    assert.deepEqual(changed.before.map(shape).at(-1), ['p1', 0x90, 69]);
    assert.deepEqual(changed.produced, []);
    if (next) {
      await when(page, endedOn(next, changed.before.length));
    } else {
      // Nothing goes to follow the change: two whole A4s have passed the detector, the sounding
      // one and the next, and the sounding one's end has gone where it should.
      await when(page, notePassed('A4', 2, 3));
      if (ends) await when(page, endedOn(ends, changed.before.length));
    }
    const sent = await page.evaluate(() => window.fakeMidi.sent);
    const since = sent.slice(changed.before.length);
    const sounding = ends ? [`${ends[0]} ${ends[1]} 69`] : [];
    assert.deepEqual(follow(since, sounding), [], `no note left sounding after ${JSON.stringify(since.map(shape))}`);
    if (ends) assert.deepEqual(shape(since[0]), [ends[0], 0x80 | ends[1], 69, 0], 'the sounding note ends first, where it began');
    const later = since.slice(ends ? 1 : 0).map(({ port, bytes }) => [port, bytes[0] & 0x0f]);
    if (next) {
      assert.ok(later.length > 0, 'a note follows');
      assert.deepEqual(later.filter(([port, channel]) => port !== next[0] || channel !== next[1]), [], `every later note goes to ${next}`);
    } else {
      assert.deepEqual(later, [], 'nothing goes out after the change');
    }
    await context.close();
  });
}

// Stopping listening ends the sounding note at once, where it began.
const stops = [
  { change: 'the channel control has moved to 5', action: moveSlider('midiChannel', 5) },
  { change: 'the output has switched to Port 2', action: pickOutput('p2') },
];
for (const { change, action } of stops) {
  test(`a stop after ${change} under a sounding note ends it on Port 1, channel 1`, async () => {
    const { page, context } = await listeningOnPort1();
    const stopped = await when(page, lastIsOn, both(action, clickOn('toggleMicBtn')));
    assert.deepEqual(stopped.produced.map(shape), [['p1', 0x80, 69, 0]]);
    await context.close();
  });
}
