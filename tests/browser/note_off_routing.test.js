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

// While A4 sounds on Port 1, channel 1: a change that sends nothing itself, then what goes out
// until the note has ended and the next one has come and gone.
const whileSounding = [
  {
    change: 'the channel control moves to 16',
    action: moveSlider('midiChannel', 16),
    then: [['p1', 0x80, 69, 0], ['p1', 0x9f, 69], ['p1', 0x8f, 69, 0]],
  },
  {
    change: 'the output switches to Port 2',
    action: pickOutput('p2'),
    then: [['p1', 0x80, 69, 0], ['p2', 0x90, 69], ['p2', 0x80, 69, 0]],
  },
  {
    change: 'the output switches to none',
    action: pickOutput(''),
    then: [['p1', 0x80, 69, 0]],
  },
  {
    change: 'the output switches to Port 2 and Port 1 goes',
    action: both(pickOutput('p2'), removePort1),
    then: [['p2', 0x90, 69], ['p2', 0x80, 69, 0]],
  },
  {
    change: 'Port 1 goes and comes back',
    action: both(removePort1, () => window.fakeMidi.addPort('p1', 'Port 1')),
    then: [],
  },
];
for (const { change, action, then } of whileSounding) {
  test(`${change} while a note sounds`, async () => {
    const { page, context } = await listeningOnPort1();
    const changed = await when(page, lastIsOn, action);
    assert.deepEqual(changed.before.map(shape).at(-1), ['p1', 0x90, 69]);
    assert.deepEqual(changed.produced, []);
    const { before: sent } = await when(page, notePassed('A4', 2, 3));
    assert.deepEqual(sent.slice(changed.before.length).map(shape), then);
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
