// MIDI output with fake ports: the access request and its banner, the output list as ports come
// and go, and where the live notes go, the fake microphone playing a tone. Where a note-off goes
// once the output or the channel has changed under a sounding note: note_off_routing.test.js.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  A4_LOOP,
  chooseOutput,
  clickOn,
  lastIsOff,
  lastIsOn,
  launchWithMicrophone,
  notePassed,
  openLivePage,
  sentAtLeast,
  startListening,
  text,
  when,
} from './live_fixtures.js';

const NONE = ['', 'No MIDI output selected'];
const BANNER = {
  absent:
    "This browser does not support Web MIDI (Chrome and Edge do). You can still see live note detection above, but MIDI won't be sent anywhere.",
  refuse: "Web MIDI access was denied. You can still see live note detection above, but MIDI won't be sent anywhere.",
  outputs: 'MIDI outputs detected — pick one above to send live notes to your DAW or synth.',
  noOutputs:
    'No MIDI outputs found. On Windows, install a virtual MIDI port (e.g. loopMIDI) and route it into your DAW to use Mivo as an audio-to-MIDI controller.',
};

let browser;
before(async () => {
  browser = await launchWithMicrophone(A4_LOOP);
});
after(async () => {
  await browser?.close();
});

const outputList = (page) =>
  page.evaluate(() => {
    const list = document.getElementById('midiOutputSelect');
    return { entries: [...list.options].map((o) => [o.value, o.text]), value: list.value, shown: list.selectedOptions[0]?.text };
  });

const waitForBanner = (page) =>
  page.waitForFunction(() => document.getElementById('midiBanner').textContent !== 'Checking Web MIDI support...');

const message = ({ port, bytes }) => ({ port, bytes });

describe('the MIDI access request', () => {
  const cases = [
    { name: 'no Web MIDI', midi: { mode: 'absent' }, banner: BANNER.absent, requests: [], entries: [NONE] },
    { name: 'refused', midi: { mode: 'refuse', ports: [['p1', 'Port 1']] }, banner: BANNER.refuse, entries: [NONE] },
    {
      name: 'granted with ports, two of one name',
      midi: { mode: 'grant', ports: [['a', 'Synth'], ['b', 'Synth'], ['c', 'Loop Port']] },
      banner: BANNER.outputs,
      entries: [NONE, ['a', 'Synth'], ['b', 'Synth'], ['c', 'Loop Port']],
    },
    { name: 'granted without ports', midi: { mode: 'grant', ports: [] }, banner: BANNER.noOutputs, entries: [NONE] },
  ];
  for (const { name, midi, banner, requests = [{ sysex: false }], entries } of cases) {
    test(name, async () => {
      const { page, context } = await openLivePage(browser, { midi });
      await waitForBanner(page);
      assert.equal(await text(page, 'midiBanner'), banner);
      assert.deepEqual(await page.evaluate(() => window.fakeMidi.requests), requests);
      assert.deepEqual(await outputList(page), { entries, value: '', shown: NONE[1] });
      await context.close();
    });
  }

  test('a port that appears after a grant without ports is listed and can be chosen; the banner stays', async () => {
    const { page, context } = await openLivePage(browser, { midi: { mode: 'grant', ports: [] } });
    await waitForBanner(page);
    await page.evaluate(() => window.fakeMidi.addPort('late', 'Late Synth'));
    assert.deepEqual((await outputList(page)).entries, [NONE, ['late', 'Late Synth']]);
    await chooseOutput(page, 'late');
    await startListening(page);
    const { before: sent } = await when(page, lastIsOn);
    assert.deepEqual(sent[0].bytes.slice(0, 2), [0x90, 69]);
    assert.ok(sent.every(({ port }) => port === 'late'));
    assert.equal(await text(page, 'midiBanner'), BANNER.noOutputs);
    await context.close();
  });
});

describe('sending the live notes', () => {
  async function withPorts(ports, chosen) {
    const opened = await openLivePage(browser, { midi: { mode: 'grant', ports } });
    await waitForBanner(opened.page);
    if (chosen) await chooseOutput(opened.page, chosen);
    return opened;
  }
  async function listeningTo(ports, chosen) {
    const opened = await withPorts(ports, chosen);
    await startListening(opened.page);
    return opened;
  }

  test('with no output chosen nothing is sent, while the readout, the meter and a recording work', async () => {
    const { page, context } = await openLivePage(browser);
    await waitForBanner(page);
    // Ends the recording as soon as the first A4 has been shown and has gone.
    const { meterBefore } = await when(page, notePassed('A4'), clickOn('toggleRecordBtn'), {
      prelude: clickOn('toggleRecordBtn'),
    });
    assert.ok(meterBefore > 0);
    // One note, unless a loaded machine broke the tone into more.
    const recorded = (await text(page, 'recordStatusText')).match(/^(\d+) notes? recorded \(\d+\.\ds\)\.$/);
    assert.ok(recorded && Number(recorded[1]) >= 1, `a note recorded: ${recorded?.[0]}`);
    assert.deepEqual(await page.evaluate(() => window.fakeMidi.sent), []);
    await context.close();
  });

  test('a refresh keeps the chosen port; a removed one falls back to none and is not chosen when it returns', async () => {
    const { page, context } = await listeningTo([['p1', 'Port 1'], ['p2', 'Port 2']], 'p1');
    const refreshed = await when(page, lastIsOn, () => window.fakeMidi.addPort('p3', 'Port 3'));
    assert.deepEqual(refreshed.produced, []);
    assert.deepEqual(await outputList(page), {
      entries: [NONE, ['p1', 'Port 1'], ['p2', 'Port 2'], ['p3', 'Port 3']],
      value: 'p1',
      shown: 'Port 1',
    });
    // The sounding note's end at least, taken between notes.
    const { before: sent } = await when(page, `(state) => (${sentAtLeast(refreshed.before.length + 1)})(state) && (${lastIsOff})(state)`);
    assert.ok(sent.slice(refreshed.before.length).every(({ port }) => port === 'p1'));
    assert.deepEqual(sent.slice(-2).map(message), [
      { port: 'p1', bytes: [0x90, 69, sent.at(-2).bytes[2]] },
      { port: 'p1', bytes: [0x80, 69, 0] },
    ]);

    const removed = await when(page, lastIsOn, () => window.fakeMidi.removePort('p1'));
    assert.deepEqual(removed.produced, []);
    assert.deepEqual(await outputList(page), {
      entries: [NONE, ['p2', 'Port 2'], ['p3', 'Port 3']],
      value: '',
      shown: NONE[1],
    });
    await page.evaluate(() => window.fakeMidi.addPort('p1', 'Port 1'));
    assert.deepEqual(await outputList(page), {
      entries: [NONE, ['p2', 'Port 2'], ['p3', 'Port 3'], ['p1', 'Port 1']],
      value: '',
      shown: NONE[1],
    });
    // The sounding note's end and the next whole note go nowhere.
    const passed = await when(page, notePassed('A4', 2, 3));
    assert.equal(passed.before.length, removed.before.length);
    await context.close();
  });
});
