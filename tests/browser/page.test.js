// The page as served, before any user action: theme, slider labels, initial states, layout,
// head metadata, manifest, the service-worker refusal, the missing network and the self links.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN, launchBrowser, openPage, pendingMidi } from './harness.js';

const LIGHT = { background: 'rgb(255, 255, 255)', primary: 'rgb(13, 148, 136)', colorScheme: 'light' };
const DARK = { background: 'rgb(18, 18, 18)', primary: 'rgb(45, 212, 191)', colorScheme: 'dark' };

const APP_ICON =
  "data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 192 192'>" +
  "<rect width='192' height='192' fill='%230a0a0a'/>" +
  "<text x='96' y='130' text-anchor='middle' font-family='Consolas, monospace' font-size='140' " +
  "font-weight='bold' fill='%2314b8a6'>M</text></svg>";

const ICONS = {
  microphone: ['M12 2a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V5a3 3 0 0 0-3-3Z', 'M19 10v1a7 7 0 0 1-14 0v-1M12 18v4M9 22h6'],
  record: ['circle 12 12 7'],
  download: ['M12 3v12m0 0-4-4m4 4 4-4M4 21h16'],
  upload: ['M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M17 8l-5-5-5 5M12 3v12'],
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function poll(read, done, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() > end) return value;
    await sleep(50);
  }
}

let browser;
const open = (options) => openPage(browser, options);

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('theme', () => {
  const paletteOf = (page) =>
    page.evaluate(() => {
      const root = document.documentElement;
      return {
        attribute: root.getAttribute('data-theme'),
        background: getComputedStyle(document.body).backgroundColor,
        primary: getComputedStyle(document.getElementById('toggleMicBtn')).backgroundColor,
        colorScheme: getComputedStyle(root).colorScheme,
      };
    });

  const cases = [
    { stored: undefined, attribute: 'dark', light: DARK, dark: DARK },
    { stored: '', attribute: 'dark', light: DARK, dark: DARK },
    { stored: 'dark', attribute: 'dark', light: DARK, dark: DARK },
    { stored: 'light', attribute: 'light', light: LIGHT, dark: LIGHT },
    { stored: 'other', attribute: 'other', light: LIGHT, dark: DARK },
  ];
  for (const { stored, attribute, ...bySystem } of cases) {
    for (const colorScheme of ['light', 'dark']) {
      test(`stored ${JSON.stringify(stored) ?? 'nothing'} on a ${colorScheme} system`, async () => {
        const { page, context } = await open({ colorScheme, theme: stored });
        assert.deepEqual(await paletteOf(page), { attribute, ...bySystem[colorScheme] });
        await context.close();
      });
    }
  }

  for (const colorScheme of ['light', 'dark']) {
    test(`unreadable storage sets no attribute and follows a ${colorScheme} system`, async () => {
      const refuse = () => {
        Storage.prototype.getItem = () => {
          throw new DOMException('storage is off', 'SecurityError');
        };
      };
      const { page, context, console } = await open({ colorScheme, initScripts: [refuse] });
      const expected = colorScheme === 'light' ? LIGHT : DARK;
      assert.deepEqual(await paletteOf(page), { attribute: null, ...expected });
      assert.deepEqual(console.filter((m) => m.type === 'pageerror'), []);
      await context.close();
    });
  }
});

describe('slider value labels', () => {
  let page;
  before(async () => {
    ({ page } = await open({ initScripts: [pendingMidi] }));
  });

  test('follow every input event with their formats', async () => {
    const cases = [
      ['sensitivity', '0', '0.00'],
      ['sensitivity', '1', '1.00'],
      ['sensitivity', '0.37', '0.37'],
      ['gate', '-60', '-60'],
      ['gate', '-10', '-10'],
      ['transpose', '5', '5'],
      ['transpose', '-24', '-24'],
      ['midiChannel', '16', '16'],
      ['fixedVelocityValue', '1', '1'],
      ['fixedVelocityValue', '127', '127'],
    ];
    for (const [id, value, label] of cases) {
      // Only `input` is sent, as while a slider is being dragged: no `change` until it is let go.
      const shown = await page.evaluate(
        ([id, value]) => {
          const slider = document.getElementById(id);
          slider.value = value;
          slider.dispatchEvent(new Event('input', { bubbles: true }));
          return document.getElementById(`${id}Value`).textContent;
        },
        [id, value],
      );
      assert.equal(shown, label, `${id} = ${value}`);
    }
    await page.locator('#sensitivity').fill('0.8');
    assert.equal(await page.locator('#sensitivityValue').textContent(), '0.80');
  });

  test('follow a mouse drag before the button is released', async () => {
    const box = await page.locator('#transpose').boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    const seen = [];
    for (const x of [box.x + box.width + 40, box.x - 40]) {
      await page.mouse.move(x, y, { steps: 5 });
      seen.push(await page.locator('#transposeValue').textContent());
    }
    await page.mouse.up();
    assert.deepEqual(seen, ['24', '-24']);
  });
});

describe('initial state', () => {
  let page;
  before(async () => {
    ({ page } = await open({ initScripts: [pendingMidi] }));
  });

  // What each element shows: its classes, its icon (as drawing data), the text after the icon,
  // whether the hidden mark is on it, and whether it can be seen.
  const describeElement = (selector) =>
    page.evaluate((selector) => {
      const element = document.querySelector(selector);
      const svg = element.firstElementChild?.tagName === 'svg' ? element.firstElementChild : null;
      const drawing = svg
        ? [...svg.children].map((shape) =>
            shape.tagName === 'path'
              ? shape.getAttribute('d')
              : `${shape.tagName} ${['cx', 'cy', 'r'].map((name) => shape.getAttribute(name)).join(' ')}`,
          )
        : null;
      const rect = element.getBoundingClientRect();
      return {
        classes: [...element.classList].sort(),
        icon: drawing,
        text: svg ? svg.nextSibling?.textContent ?? '' : element.textContent,
        hidden: element.hidden,
        visible: rect.width > 0 && rect.height > 0 && getComputedStyle(element).visibility === 'visible',
      };
    }, selector);

  const elements = [
    ['#toggleMicBtn', 'btn btn-primary', 'microphone', 'Start Listening', false, true],
    ['#toggleRecordBtn', 'btn btn-ghost', 'record', 'Start Recording', false, true],
    ['#statusDot', 'status-dot', null, '', false, true],
    ['#statusText', '', null, 'Microphone not started', false, true],
    ['#recordDot', 'status-dot', null, '', false, true],
    ['#recordStatusText', '', null, 'Not recording', false, true],
    ['#recordingActions', 'file-actions', null, null, true, false],
    ['#downloadRecordingBtn', 'btn btn-ghost', 'download', 'Download Recording (MIDI)', false, false],
    ['#noteReadout', 'readout-note silent', null, '--', false, true],
    ['#noteSub', 'readout-sub', null, 'Listening for a single note or voice line...', false, true],
    ['label[for="fileInput"]', 'btn btn-ghost', 'upload', 'Choose audio file', false, true],
    ['#fileName', 'file-name', null, 'No file selected (WAV works best)', false, true],
    ['#fileProgressWrap', 'file-progress', null, null, true, false],
    ['#fileProgressLabel', 'file-progress-label', null, 'Analyzing...', false, false],
    ['#fileActions', 'file-actions', null, null, true, false],
    ['#convertBtn', 'btn btn-primary', null, 'Convert to MIDI', false, false],
    ['#downloadMidiBtn', 'btn btn-ghost', 'download', 'Download MIDI', true, false],
    ['#fileResult', 'file-result', null, '', true, false],
    ['#midiBanner', 'note-banner', null, 'Checking Web MIDI support...', false, true],
  ];
  for (const [selector, classes, icon, text, hidden, visible] of elements) {
    test(`${selector}`, async () => {
      const shown = await describeElement(selector);
      // An area's text is that of its children; it is checked on them.
      if (text === null) shown.text = null;
      assert.deepEqual(shown, {
        classes: classes ? classes.split(' ').sort() : [],
        icon: icon && ICONS[icon],
        text,
        hidden,
        visible,
      });
    });
  }

  test('meter fills start empty', async () => {
    const widths = await page.evaluate(() =>
      ['levelMeter', 'fileProgressFill'].map((id) => {
        const fill = document.getElementById(id);
        // The drawn width: the level's fill is scaled, the progress fill resized.
        return [id, fill.className, fill.getBoundingClientRect().width];
      }),
    );
    assert.deepEqual(widths, [
      ['levelMeter', 'meter-fill level-fill', 0],
      ['fileProgressFill', 'meter-fill', 0],
    ]);
  });

  test('detection controls hold their ranges and defaults', async () => {
    const controls = await page.evaluate(() =>
      ['sensitivity', 'gate', 'transpose', 'midiChannel', 'fixedVelocityValue'].map((id) => {
        const slider = document.getElementById(id);
        const label = document.getElementById(`${id}Value`);
        return [id, slider.type, slider.min, slider.max, slider.step, slider.value, slider.disabled, label.className, label.textContent];
      }),
    );
    assert.deepEqual(controls, [
      ['sensitivity', 'range', '0', '1', '0.01', '0.5', false, 'control-value', '0.50'],
      ['gate', 'range', '-60', '-10', '1', '-40', false, 'control-value', '-40'],
      ['transpose', 'range', '-24', '24', '1', '0', false, 'control-value', '0'],
      ['midiChannel', 'range', '1', '16', '1', '1', false, 'control-value', '1'],
      ['fixedVelocityValue', 'range', '1', '127', '1', '100', false, 'control-value', '100'],
    ]);
  });

  test('the switch starts off and a click on its track toggles it', async () => {
    const state = () => page.locator('#fixedVelocity').isChecked();
    assert.equal(await page.locator('#fixedVelocity').getAttribute('type'), 'checkbox');
    assert.equal(await state(), false);
    await page.locator('#fixedVelocity + .switch-track').click();
    assert.equal(await state(), true);
    await page.locator('#fixedVelocity + .switch-track').click();
    assert.equal(await state(), false);
  });

  test('the output list holds only the empty entry', async () => {
    const options = await page.evaluate(() => {
      const list = document.getElementById('midiOutputSelect');
      return { value: list.value, options: [...list.options].map((option) => [option.value, option.text]) };
    });
    assert.deepEqual(options, { value: '', options: [['', 'No MIDI output selected']] });
    assert.equal(await page.locator('#midiOutputSelect').isVisible(), true);
  });

  test('the lowest-note list offers 60, 100, 200 and 400 Hz by their lowest notes, 60 chosen', async () => {
    const list = await page.evaluate(() => {
      const select = document.getElementById('lowestNote');
      return {
        value: select.value,
        label: select.labels[0]?.textContent,
        options: [...select.options].map((option) => [option.value, option.text.split(' · ')[0]]),
      };
    });
    assert.deepEqual(list, {
      value: '60',
      label: 'Lowest Note',
      options: [['60', 'B1 and up'], ['100', 'G2 and up'], ['200', 'G3 and up'], ['400', 'G4 and up']],
    });
  });

  test('the file input is never seen, and its label opens the chooser', async () => {
    const input = await page.evaluate(() => {
      const element = document.getElementById('fileInput');
      const box = element.getBoundingClientRect();
      const seen = getComputedStyle(element).opacity !== '0' && box.width > 1 && box.height > 1;
      return [element.type, element.accept, element.multiple, element.files.length, seen];
    });
    assert.deepEqual(input, ['file', 'audio/*,.wav', false, 0, false]);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('label[for="fileInput"]').click()]);
    assert.equal(chooser.isMultiple(), false);
    assert.equal(await chooser.element().getAttribute('id'), 'fileInput');
  });
});

describe('layout', () => {
  test('the hidden mark wins over a flex box, and clearing it restores the layout', async () => {
    const { page, context } = await open({ initScripts: [pendingMidi] });
    const displays = await page.evaluate(() =>
      ['fileActions', 'recordingActions', 'downloadMidiBtn'].map((id) => {
        const element = document.getElementById(id);
        const hidden = getComputedStyle(element).display;
        element.hidden = false;
        return [id, hidden, getComputedStyle(element).display];
      }),
    );
    assert.deepEqual(displays, [
      ['fileActions', 'none', 'flex'],
      ['recordingActions', 'none', 'flex'],
      // A flex box's child is laid out as a block: its inline-flex becomes flex.
      ['downloadMidiBtn', 'none', 'flex'],
    ]);
    await context.close();
  });

  // 12 % of the window width, held between 3 rem and 4.5 rem of a 16 px root.
  for (const [width, size] of [
    [360, '48px'],
    [500, '60px'],
    [700, '72px'],
  ]) {
    test(`the readout note is ${size} in a ${width} px window`, async () => {
      const { page, context } = await open({ width });
      const sizes = await page.evaluate(() => [
        getComputedStyle(document.documentElement).fontSize,
        getComputedStyle(document.getElementById('noteReadout')).fontSize,
      ]);
      assert.deepEqual(sizes, ['16px', size]);
      await context.close();
    });
  }

  const transportAt = async (width) => {
    const { page, context } = await open({ width });
    const geometry = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const row = document.querySelector('.transport').getBoundingClientRect();
      return {
        mic: box('toggleMicBtn'),
        record: box('toggleRecordBtn'),
        list: box('midiOutputSelect'),
        rowRight: row.right,
        overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      };
    });
    await context.close();
    return geometry;
  };

  test('in the narrowest window the transport row wraps and the page does not scroll sideways', async () => {
    // 380 px is the smallest client width that the window allows.
    const { mic, record, list, rowRight, overflow } = await transportAt(380);
    assert.ok(list.top >= Math.max(mic.bottom, record.bottom), 'the output list moves to a line of its own');
    assert.ok(list.width >= 160, `output list ${list.width} px wide`);
    assert.ok(Math.abs(list.right - rowRight) < 1, 'the output list takes the rest of its line');
    assert.equal(overflow, 0, 'nothing sticks out of the window');
  });

  test('in a wide window the output list shares the row and takes the remaining width', async () => {
    const { mic, record, list, rowRight, overflow } = await transportAt(900);
    assert.ok(Math.abs(list.top + list.height / 2 - (mic.top + mic.height / 2)) < 1, 'one row');
    assert.ok(Math.abs(record.top - mic.top) < 1, 'one row');
    assert.ok(list.left > record.right, 'the output list follows the buttons');
    assert.ok(Math.abs(list.right - rowRight) < 1, 'the output list takes the rest of the row');
    assert.equal(overflow, 0);
  });
});

describe('head', () => {
  let page;
  before(async () => {
    ({ page } = await open());
  });

  test('document mode, language and encoding', async () => {
    const facts = await page.evaluate(() => [document.compatMode, document.documentElement.lang, document.characterSet]);
    assert.deepEqual(facts, ['CSS1Compat', 'en', 'UTF-8']);
  });

  test('children in order', async () => {
    const head = await page.evaluate(() =>
      [...document.head.children].map((element) => {
        const attributes = Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
        // "" and "anonymous" ask for the same thing.
        if ('crossorigin' in attributes) attributes.crossorigin = element.crossOrigin;
        if (element.tagName === 'SCRIPT') return ['SCRIPT', attributes, element.text.includes("'theme'")];
        if (element.tagName === 'TITLE') return ['TITLE', element.text];
        if (element.tagName === 'STYLE') return ['STYLE'];
        return [element.tagName, attributes];
      }),
    );
    const fontSheet = head[9]?.[1]?.href ?? '';
    const fontHost = URL.canParse(fontSheet) ? new URL(fontSheet).origin : '(none)';
    assert.deepEqual(head, [
      ['SCRIPT', {}, true],
      ['META', { charset: 'UTF-8' }],
      ['META', { name: 'viewport', content: 'width=device-width, initial-scale=1.0' }],
      ['META', { name: 'theme-color', content: '#14b8a6' }],
      [
        'META',
        {
          name: 'description',
          content:
            'Mivo listens to a monophonic instrument or voice through your microphone and turns it into live MIDI note events, right in your browser.',
        },
      ],
      ['LINK', { rel: 'manifest', href: 'manifest.json' }],
      ['LINK', { rel: 'icon', type: 'image/svg+xml', href: APP_ICON }],
      ['LINK', { rel: 'preconnect', href: fontHost }],
      ['LINK', { rel: 'preconnect', href: head[8]?.[1]?.href, crossorigin: 'anonymous' }],
      ['LINK', { rel: 'stylesheet', href: fontSheet }],
      ['TITLE', 'Mivo — audio to MIDI'],
      ['STYLE'],
    ]);
    assert.notEqual(new URL(head[8][1].href).origin, fontHost, 'the font files come from a host of their own');
    assert.equal(new URL(fontSheet).protocol, 'https:');
    for (const wanted of ['Figtree', 'ital', '300..900', 'JetBrains', '400;500;600;700', 'display=swap']) {
      assert.ok(fontSheet.includes(wanted), `the font request asks for ${wanted}`);
    }
    assert.equal(await page.title(), 'Mivo — audio to MIDI');
  });

  test('the icon is the drawing described, escaped only where "#" stands', async () => {
    const icon = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="icon"]').getAttribute('href');
      const svg = new DOMParser().parseFromString(href.slice(href.indexOf(',') + 1).replaceAll('%23', '#'), 'image/svg+xml');
      const attributes = (element) => element && Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
      const image = new Image();
      image.src = href;
      await image.decode();
      return {
        prefix: href.slice(0, href.indexOf(',') + 1),
        escapes: href.match(/%[0-9A-Fa-f]{2}/g),
        bareHash: href.includes('#'),
        root: [svg.documentElement.namespaceURI, attributes(svg.documentElement)],
        children: [...svg.documentElement.children].map((child) => [child.tagName, attributes(child), child.textContent]),
        decoded: image.naturalWidth > 0,
      };
    });
    assert.deepEqual(icon, {
      prefix: 'data:image/svg+xml,',
      escapes: ['%23', '%23'],
      bareHash: false,
      root: ['http://www.w3.org/2000/svg', { xmlns: 'http://www.w3.org/2000/svg', viewBox: '0 0 192 192' }],
      children: [
        ['rect', { width: '192', height: '192', fill: '#0a0a0a' }, ''],
        [
          'text',
          {
            x: '96',
            y: '130',
            'text-anchor': 'middle',
            'font-family': 'Consolas, monospace',
            'font-size': '140',
            'font-weight': 'bold',
            fill: '#14b8a6',
          },
          'M',
        ],
      ],
      decoded: true,
    });
  });

  test('the manifest', async () => {
    const text = await page.evaluate(async () => (await fetch('http://mivo.localhost/manifest.json')).text());
    const manifest = JSON.parse(text);
    const headIcon = await page.locator('link[rel="icon"]').getAttribute('href');
    assert.deepEqual(Object.keys(manifest), [
      'name',
      'short_name',
      'description',
      'start_url',
      'scope',
      'display',
      'background_color',
      'theme_color',
      'orientation',
      'icons',
      'categories',
    ]);
    assert.deepEqual(
      manifest.icons.map((icon) => Object.keys(icon)),
      [
        ['src', 'sizes', 'type', 'purpose'],
        ['src', 'sizes', 'type', 'purpose'],
      ],
    );
    assert.deepEqual(manifest, {
      name: 'Mivo — Audio to MIDI',
      short_name: 'Mivo',
      description: 'Listens to a monophonic instrument or voice through your microphone and turns it into live MIDI note events.',
      start_url: './app.html',
      scope: './',
      display: 'standalone',
      background_color: '#121212',
      theme_color: '#14b8a6',
      orientation: 'portrait-primary',
      icons: [
        { src: headIcon, sizes: '192x192', type: 'image/svg+xml', purpose: 'any' },
        { src: headIcon, sizes: '512x512', type: 'image/svg+xml', purpose: 'any maskable' },
      ],
      categories: ['music', 'utilities'],
    });
  });
});

describe('service worker and network', () => {
  test('the refused service worker leaves one console warning', async () => {
    const { page, console, context } = await open();
    const isWarning = (m) => m.type === 'warning' && m.text.startsWith('Service worker registration failed');
    await poll(() => console.filter(isWarning), (found) => found.length > 0);
    assert.equal(console.filter(isWarning).length, 1, JSON.stringify(console));
    assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
    await context.close();
  });

  test('without the font service the page shows in its fallback fonts and reports nothing to the user', async () => {
    const { page, context } = await open({ initScripts: [pendingMidi] });
    // The harness's log has no addresses, so the load is repeated under a log that keeps them.
    const messages = [];
    const dialogs = [];
    page.on('console', (m) => messages.push({ type: m.type(), text: m.text(), url: m.location().url }));
    page.on('pageerror', (error) => messages.push({ type: 'pageerror', text: String(error) }));
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });
    await page.reload({ waitUntil: 'load' });
    await poll(
      () => messages.filter((m) => m.type === 'warning'),
      (found) => found.length > 0,
    );

    const fontSheet = await page.locator('link[rel="stylesheet"]').getAttribute('href');
    const unexpected = messages.filter(
      (m) =>
        (m.type === 'error' || m.type === 'pageerror') &&
        !(m.text.startsWith('Failed to load resource') && m.url === fontSheet) &&
        // The browser's own line about the script that the service-worker request gets back.
        !(m.type === 'error' && m.url === '' && /^The script has an unsupported MIME type/.test(m.text)),
    );
    assert.deepEqual(unexpected, []);
    assert.ok(messages.some((m) => m.url === fontSheet), 'the font service was asked and failed');
    assert.deepEqual(dialogs, []);

    const shown = await page.evaluate(() => ({
      webFonts: document.fonts.size,
      body: getComputedStyle(document.body).fontFamily,
      mono: getComputedStyle(document.getElementById('noteReadout')).fontFamily,
      lines: ['statusText', 'recordStatusText', 'noteSub', 'fileName', 'midiBanner'].map(
        (id) => document.getElementById(id).textContent,
      ),
      result: [document.getElementById('fileResult').hidden, document.getElementById('fileResult').textContent],
    }));
    assert.deepEqual(shown, {
      webFonts: 0,
      body: 'Figtree, system-ui, -apple-system, "Segoe UI", sans-serif',
      mono: '"JetBrains Mono", monospace',
      lines: [
        'Microphone not started',
        'Not recording',
        'Listening for a single note or voice line...',
        'No file selected (WAV works best)',
        'Checking Web MIDI support...',
      ],
      result: [true, ''],
    });
    await context.close();
  });
});

describe('links', () => {
  for (const [name, selector] of [
    ['About', 'nav a:text-is("About")'],
    ['the brand', 'header a.brand'],
  ]) {
    test(`following ${name} loads the page anew`, async () => {
      const { page, context } = await open({ initScripts: [pendingMidi] });
      await page.evaluate(() => {
        window.leftOver = true;
        const slider = document.getElementById('transpose');
        slider.value = '7';
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      });
      const navigation = page.waitForRequest((request) => request.isNavigationRequest());
      const loaded = page.waitForEvent('load');
      await page.locator(selector).click();
      const request = await navigation;
      await loaded;
      assert.equal(request.url(), `${ORIGIN}/index.html`);
      assert.equal(page.url(), `${ORIGIN}/index.html`);
      const after = await page.evaluate(() => [
        window.leftOver ?? false,
        document.getElementById('transpose').value,
        document.getElementById('transposeValue').textContent,
      ]);
      assert.deepEqual(after, [false, '0', '0']);
      await context.close();
    });
  }

  test('outside links open a new window without access to the page', async () => {
    const { page, context } = await open();
    const links = await page.evaluate(() =>
      [...document.querySelectorAll('a')]
        .filter((a) => new URL(a.href).origin !== location.origin)
        .map((a) => [a.closest('nav, footer')?.tagName, a.target, a.relList.contains('noopener')]),
    );
    assert.deepEqual(links, [
      ['NAV', '_blank', true],
      ['FOOTER', '_blank', true],
    ]);
    await context.close();
  });
});
