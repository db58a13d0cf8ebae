// The web page in a real headless Chromium: the same pictures, traces and
// replays as the headless program, real key events, and its messages.
//   node --test tests/web/page_test.js   (WEB_DIR: the built page, build-web;
//   ZORVANEK: the headless program, build/zorvanek)
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { serve, launch, startX, waitForState, canvasPicture, headless, pbmBits } = require('./browser');

const repo = path.resolve(__dirname, '../..');
const webDir = process.env.WEB_DIR || path.join(repo, 'build-web');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvanek-web-'));
// A log that breaks on its second line, to be given in the address.
fs.writeFileSync(path.join(work, 'bad.log'), 'zorvanek-input 1\n12 NOSUCHKEY down\n');
// Robots on both sides from tick 30: a match that goes on alone.
fs.writeFileSync(path.join(work, 'robots.log'),
                 'zorvanek-input 1\ntime-of-day 29\n10 F3 down\n11 F3 up\n13 F4 down\n14 F4 up\n30 F2 down\n31 F2 up\n');

let server, browser;
before(async () => {
  server = await serve({ '/': webDir, '/golden/': path.join(repo, 'tests/data/golden'), '/work/': work });
  browser = await launch();
});
after(async () => {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function open(query) {
  const page = await browser.context.newPage();
  await page.goto(`${server.base}/${query}`);
  return page;
}

// Runs a page with `query` (which stops it after some ticks) to its end.
async function runToEnd(query) {
  const page = await open(query);
  await waitForState(page, ['ended', 'failed'], 60000);
  assert.equal(await page.evaluate(() => zorvanek.message()), 'The program ended (status 0). Reload the page to play again.');
  return page;
}

// The page's state read over the DevTools protocol as a script of its own
// would: not as Playwright's evaluate, which counts as the user's gesture.
async function quietly(page) {
  const cdp = await page.context().newCDPSession(page);
  const peek = async (expression) =>
    (await cdp.send('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  const until = async (expression, timeout = 30000) => {
    for (const end = Date.now() + timeout; !(await peek(expression));) {
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  return { peek, until };
}

// The key actions of an input log ("F2 down"), without their stamps.
function keyActions(log) {
  return lines(log).filter((l) => /^\d/.test(l)).map((l) => l.split(' ').slice(1).join(' '));
}

// How many of the pixels of a screenshot (`png`) are not the picture
// `shown` (canvasPicture's bits): each picture row three rows high, each
// column 1.25 wide, so a picture column that starts a pixel fills it whole,
// lit or dark, nothing between.
async function screenshotWrong(page, png, shown) {
  const shot = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = new OffscreenCanvas(image.width, image.height).getContext('2d');
    c.drawImage(image, 0, 0);
    return { width: image.width, height: image.height, grey: Array.from(c.getImageData(0, 0, image.width, image.height).data.filter((_, i) => i % 4 === 1)) };
  }, png.toString('base64'));
  assert.deepEqual([shot.width, shot.height], [800, 600]);
  let wrong = 0;
  for (let y = 0; y < 600; ++y)
    for (let x = 0; x < 800; ++x) {
      const value = shot.grey[y * 800 + x];
      if (value !== shot.grey[(y - (y % 3)) * 800 + x]) ++wrong;
      if ((4 * x) % 5 <= 1) {
        const column = Math.floor((4 * x) / 5), row = Math.floor(y / 3);
        const lit = !(shown[row * 80 + (column >> 3)] & (0x80 >> (column & 7)));
        if (value !== (lit ? 255 : 0)) ++wrong;
      }
    }
  return wrong;
}

function lines(text) {
  return text.split('\n').filter((l) => l !== '');
}

test('the canvas shows the headless picture right after the same tick', async () => {
  for (const [timeOfDay, tick] of [[4242, 5], [901, 260]]) {
    const page = await runToEnd(`?time-of-day=${timeOfDay}&ticks=${tick}`);
    const shown = await canvasPicture(page);
    // The Screenshot button's PNG: the same picture in crisp pixels.
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#screenshot')]);
    const wrong = await screenshotWrong(page, fs.readFileSync(await download.path()), shown);
    await page.close();
    assert.equal(wrong, 0, `${wrong} of the screenshot's pixels after tick ${tick} are not the picture's`);
    const dump = path.join(work, `dump-${tick}.pbm`);
    headless(['--time-of-day', `${timeOfDay}`, '--ticks', `${tick}`, '--dump', `${tick}=${dump}`], work);
    const want = pbmBits(dump);
    const differ = shown.reduce((n, byte, i) => n + (byte !== want[i] ? 1 : 0), 0);
    assert.equal(differ, 0, `${differ} of the picture's bytes after tick ${tick} differ from the headless one`);
  }
});

test('a dense screen (two device pixels to one) has the canvas of a plain one, shown in whole blocks, and the same picture', async () => {
  const texels = async (context) => {
    const page = await context.newPage();
    await page.goto(`${server.base}/?time-of-day=4242&ticks=5`);
    await waitForState(page, ['ended'], 60000);
    const got = await page.evaluate(() => ({ ...zorvanek.texels(), rendering: getComputedStyle(document.getElementById('picture')).imageRendering }));
    const picture = await canvasPicture(page);
    await page.close();
    return { got, picture };
  };
  const plain = await texels(browser.context);
  const dense = await launch({ device: { deviceScaleFactor: 2 } });
  try {
    const shown = await texels(dense.context);
    assert.deepEqual(shown.got, { ...plain.got, rendering: 'pixelated' });
    assert.equal(plain.got.rendering, 'auto');
    assert.ok(shown.picture.equals(plain.picture), 'the dense screen shows another picture');
  } finally {
    await dense.close();
  }
});

test('an input log in the address replays as headless', async () => {
  const ticks = 300;
  const page = await runToEnd(`?input=golden/human_open.log&ticks=${ticks}&trace=1`);
  const traced = lines(await page.evaluate(() => zorvanek.trace()));
  await page.close();
  const trace = path.join(work, 'replay.trace');
  headless(['--input', path.join(repo, 'tests/data/golden/human_open.log'), '--ticks', `${ticks}`, '--trace', trace], work);
  assert.equal(traced.length, ticks);
  assert.deepEqual(traced, lines(fs.readFileSync(trace, 'utf8')));
});

test('real keys start a match, turn a ship and fire, as the headless replay of their bytes; F12 a screenshot', async () => {
  const page = await open('?time-of-day=77&passes-per-tick=1&trace=1');
  await waitForState(page, ['running'], 30000);
  const waitTicks = (n) => page.waitForFunction((t) => zorvanek.ticks() >= t, n, { timeout: 30000 });
  await waitTicks(20);
  // Held for a few ticks: the game looks at its keys once a tick.
  const hold = async (key, ms) => {
    await page.keyboard.down(key);
    await page.waitForTimeout(ms);
    await page.keyboard.up(key);
  };
  await hold('F2', 150);
  await waitTicks(80);
  await hold('d', 400);  // the left ship turns clockwise
  await hold('e', 150);  // and fires a photon torpedo
  const start = await page.evaluate(() => zorvanek.ticks());
  await waitTicks(start + 40);
  const { record, traced } = await page.evaluate(() => ({ record: zorvanek.record(), traced: zorvanek.trace() }));
  // F12 belongs to the page: a PNG of the 4:3 picture comes down, no key byte goes in.
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), hold('F12', 50)]);
  const png = fs.readFileSync(await download.path());
  const sent = await page.evaluate(() => zorvanek.record());
  await page.close();
  assert.match(download.suggestedFilename(), /^zorvanek-\d{8}-\d{6}\.png$/);
  assert.ok(png.subarray(1, 4).equals(Buffer.from('PNG')), 'the screenshot is no PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [800, 600], 'the screenshot is not 800 x 600');
  assert.equal(sent, record, 'F12 reached the game');

  const log = path.join(work, 'keys.log');
  fs.writeFileSync(log, record);
  const got = lines(traced).slice(0, start + 30);
  const trace = path.join(work, 'keys.trace');
  headless(['--input', log, '--ticks', `${got.length}`, '--trace', trace], work);
  assert.deepEqual(got, lines(fs.readFileSync(trace, 'utf8')));

  const last = JSON.parse(got[got.length - 1]);
  assert.equal(last.mode, 'match');
  const first = JSON.parse(got.find((l) => JSON.parse(l).mode === 'match'));
  assert.notEqual(last.slots[0].dir, first.slots[0].dir, 'the left ship did not turn');
  assert.ok(got.some((l) => JSON.parse(l).slots.slice(2).some((s) => s.state !== 0)), 'no torpedo flew');
});

test('the sound starts with the first key the browser counts, not with a Shift before it', async () => {
  const page = await browser.context.newPage();
  const { peek, until } = await quietly(page);
  await page.goto(`${server.base}/?time-of-day=5`);
  await until("window.zorvanek && zorvanek.state() === 'running'");
  const sound = () => peek('[zorvanek.soundState(), zorvanek.soundLabel()]');
  assert.deepEqual(await sound(), ['none', 'Sound starts with the first key, click or tap.']);
  await page.keyboard.press('Shift');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(200);
  assert.deepEqual(await sound(), ['none', 'Sound starts with the first key, click or tap.'], 'the browser refused these');
  await page.keyboard.press('F2');
  await until("zorvanek.soundState() === 'running'");
  assert.deepEqual(await sound(), ['running', 'Sound on.']);
  await until('zorvanek.audio() !== null');
  await page.close();
});

test('the browser keeps its own keys (real key events in a Chromium window): Ctrl+R reloads, Ctrl+L, Tab, F5 and zoom send no key byte', async () => {
  const x = await startX();
  const windowed = await launch({ display: x.display });
  try {
    const page = windowed.context.pages()[0] || (await windowed.context.newPage());
    const running = () => page.waitForFunction(() => window.zorvanek && zorvanek.state() === 'running', null, { timeout: 30000 });
    await page.goto(`${server.base}/?time-of-day=5`);
    await running();
    const id = x.xdotool('search', '--sync', '--onlyvisible', '--name', 'ZORVANEK').trim().split('\n')[0];
    x.xdotool('windowfocus', '--sync', id);
    x.xdotool('mousemove', '500', '300', 'click', '1');
    // The find bar and the bookmark dialog, each closed again with Escape,
    // zoom in and back (last: its bubble takes the next Ctrl key); then a
    // key of the game's (D, which starts no match: a match would ask before
    // the reload).
    for (const key of ['Tab', 'ctrl+f', 'Escape', 'ctrl+d', 'Escape', 'ctrl+plus', 'ctrl+0', 'd']) {
      x.xdotool('key', key);
      await page.waitForTimeout(300);  // a bar or a dialog opens before its Escape comes
    }
    await page.waitForTimeout(300);
    assert.deepEqual(keyActions(await page.evaluate(() => zorvanek.record())), ['D down', 'D up']);
    await page.evaluate(() => { window.beforeReload = true; });
    const reloaded = page.waitForNavigation({ timeout: 20000 });
    x.xdotool('key', 'ctrl+r');
    await reloaded;
    await running();
    assert.equal(await page.evaluate(() => window.beforeReload), undefined, 'Ctrl+R did not reload');
    x.xdotool('key', 'F5');
    await page.waitForNavigation({ timeout: 20000 });
    await running();
    x.xdotool('key', 'ctrl+l');  // the address bar takes the keyboard
    x.xdotool('key', 'Escape');
    await page.waitForTimeout(300);
    assert.deepEqual(keyActions(await page.evaluate(() => zorvanek.record())), [], 'Ctrl+L reached the game');
  } finally {
    await windowed.close();
    x.close();
  }
});

test('a phone, upright and sideways: the picture 4:3, each ship on its half; a tap on Play starts a match and held touches (two at once) turn both ships', async () => {
  const phone = await launch({ device: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
  try {
    const page = await phone.context.newPage();
    await page.goto(`${server.base}/?time-of-day=77&passes-per-tick=1&trace=1`);
    await waitForState(page, ['running'], 30000);
    const box = (selector) => page.locator(selector).first().boundingBox();
    const centre = (b) => ({ x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) });
    // Every control within the screen, none over the picture or another
    // ship's half.
    const checkLayout = async (width, height) => {
      const picture = await box('#picture');
      assert.ok(Math.abs(picture.width * 3 - picture.height * 4) <= 4, `the picture is ${picture.width} x ${picture.height}`);
      const inside = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5;
      const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
      for (const button of await page.locator('.pad button, #keys button').all()) {
        const b = await button.boundingBox();
        assert.ok(b && inside(b) && !overlaps(b, picture), `${await button.textContent()} at ${JSON.stringify(b)}`);
      }
      const left = await box('#pad-left'), right = await box('#pad-right');
      assert.ok(left.x + left.width <= width / 2 && right.x >= width / 2, 'the ships share a half');
      if (process.env.SHOTS) await page.screenshot({ path: path.join(process.env.SHOTS, `phone-${width}x${height}.png`) });
    };
    await checkLayout(390, 844);
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForTimeout(200);
    await checkLayout(844, 390);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForTimeout(200);

    const waitTicks = (n) => page.waitForFunction((t) => zorvanek.ticks() >= t, n, { timeout: 30000 });
    await page.touchscreen.tap(...Object.values(centre(await box('#keys [data-code=F2]'))));
    await page.waitForFunction(() => zorvanek.record().includes('F2 up'), null, { timeout: 30000 });
    await waitTicks((await page.evaluate(() => zorvanek.ticks())) + 40);  // the match has begun
    // Two fingers: the left ship turns clockwise, the right counter-clockwise.
    const cdp = await phone.context.newCDPSession(page);
    const fingers = [centre(await box('#pad-left [data-bind=cw]')), centre(await box('#pad-right [data-bind=ccw]'))];
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, id) => ({ ...p, id })) });
    await touch('touchStart', fingers.slice(0, 1));
    await touch('touchStart', fingers);
    await page.waitForTimeout(400);
    await touch('touchEnd', []);
    const start = await page.evaluate(() => zorvanek.ticks());
    await waitTicks(start + 20);
    const { record, traced } = await page.evaluate(() => ({ record: zorvanek.record(), traced: zorvanek.trace() }));
    await page.close();
    const actions = keyActions(record);
    assert.deepEqual(actions.slice(0, 2), ['F2 down', 'F2 up']);
    assert.deepEqual(actions.slice(2, 4), ['D down', 'KP4 down']);
    assert.deepEqual(actions.slice(4).sort(), ['D up', 'KP4 up']);
    const got = lines(traced).map((l) => JSON.parse(l));
    const first = got.find((t) => t.mode === 'match'), last = got[got.length - 1];
    assert.equal(last.mode, 'match');
    assert.notEqual(last.slots[0].dir, first.slots[0].dir, 'the left ship did not turn');
    assert.notEqual(last.slots[8].dir, first.slots[8].dir, 'the right ship did not turn');
  } finally {
    await phone.close();
  }
});

test('a page held up for 2 s catches up every tick it missed', async () => {
  const page = await open('?time-of-day=5');
  await waitForState(page, ['running'], 30000);
  await page.waitForFunction(() => zorvanek.ticks() >= 20, null, { timeout: 30000 });
  const { before, after } = await page.evaluate(async () => {
    const sample = () => ({ ticks: zorvanek.ticks(), at: performance.now() });
    const from = sample();
    for (const until = performance.now() + 2000; performance.now() < until;);  // the page's thread is busy
    await new Promise((resolve) => setTimeout(resolve, 500));
    return { before: from, after: sample() };
  });
  await page.close();
  const due = ((after.at - before.at) / 1000) * (1193182 / 16390);
  const delivered = after.ticks - before.ticks;
  assert.ok(delivered > due - 36 && delivered < due + 2, `${delivered} ticks in ${after.at - before.at} ms`);
});

test('a tab hidden for 5 minutes is not behind: each of its rare wakes runs every tick that fell due', async () => {
  const page = await browser.context.newPage();
  // The browser's way with a hidden tab, sped up: its timers wait for the
  // next wake, once a minute, and the page's clock moves on meanwhile.
  await page.addInitScript(() => {
    const realNow = performance.now.bind(performance), realTimeout = window.setTimeout.bind(window);
    let skipped = 0, hidden = false, waiting = [];
    performance.now = () => realNow() + skipped;
    window.setTimeout = (f, ms, ...args) => (hidden ? waiting.push(() => f(...args)) : realTimeout(f, ms, ...args));
    Object.defineProperty(document, 'hidden', { get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { get: () => (hidden ? 'hidden' : 'visible') });
    window.testTab = {
      // Hidden from now on; the timers already set come first.
      hide: () => {
        hidden = true;
        document.dispatchEvent(new Event('visibilitychange'));
        return new Promise((resolve) => realTimeout(resolve, 100));
      },
      // A minute passes; the wake runs what waited for it.
      wake: () => {
        skipped += 60000;
        const due = waiting;
        waiting = [];
        for (const f of due) f();
      },
      show: () => {
        hidden = false;
        document.dispatchEvent(new Event('visibilitychange'));
        for (const f of waiting.splice(0)) realTimeout(f, 0);
      },
    };
  });
  await page.goto(`${server.base}/?input=work/robots.log`);
  await waitForState(page, ['running'], 30000);
  await page.waitForFunction(() => zorvanek.ticks() >= 40, null, { timeout: 30000 });
  const wakes = await page.evaluate(async () => {
    const rate = 1193182 / 16390;
    const from = { ticks: zorvanek.ticks(), at: performance.now() };
    await testTab.hide();
    const behind = [];
    for (let minute = 0; minute < 5; ++minute) {
      testTab.wake();
      behind.push((performance.now() - from.at) / 1000 * rate - (zorvanek.ticks() - from.ticks));
    }
    testTab.show();
    return behind;
  });
  await page.close();
  // Within a tick or two of what was due at the wake's end (the wake runs
  // what fell due by its start, and its own run takes a little while).
  for (const behind of wakes) assert.ok(behind < 3 && behind > -2, `behind by ${wakes.map((b) => b.toFixed(1)).join(', ')} ticks`);
});

test('game controllers fly the ships: the first the left, the second the right', async () => {
  const page = await browser.context.newPage();
  // Two pads of the standard mapping, whose buttons the test presses.
  await page.addInitScript(() => {
    const pad = (index) => ({ index, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                              buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) });
    window.testPads = [pad(0), pad(1)];
    navigator.getGamepads = () => window.testPads;
  });
  await page.goto(`${server.base}/?time-of-day=5`);
  await waitForState(page, ['running'], 30000);
  const press = async (pad, button, down) => {
    await page.evaluate(([p, b, d]) => { testPads[p].buttons[b] = { pressed: d, value: d ? 1 : 0 }; }, [pad, button, down]);
    await page.waitForTimeout(100);
  };
  await press(0, 15, true);  // d-pad right: the left ship turns clockwise
  await press(0, 15, false);
  await press(1, 1, true);  // B: the right ship's photon torpedo
  await press(1, 1, false);
  await page.evaluate(() => { testPads[0].axes[0] = -0.9; });  // the stick, left: counter-clockwise
  await page.waitForTimeout(100);
  await page.evaluate(() => { testPads[0].axes[0] = -0.4; });  // still held: it lets go within 30 %
  await page.waitForTimeout(100);
  await page.evaluate(() => { testPads[0].axes[0] = 0; });
  await page.waitForTimeout(100);
  const record = await page.evaluate(() => zorvanek.record());
  await page.close();
  assert.deepEqual(keyActions(record), ['D down', 'D up', 'KP9 down', 'KP9 up', 'A down', 'A up']);
});

test("a controller's Start starts a match; one unplugged lets go of its keys and the other keeps flying its own ship", async () => {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    const pad = (index) => ({ index, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                              buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) });
    window.testPads = [pad(0), pad(1)];
    navigator.getGamepads = () => window.testPads;
  });
  await page.goto(`${server.base}/?time-of-day=5&trace=1`);
  await waitForState(page, ['running'], 30000);
  const press = async (pad, button, down) => {
    await page.evaluate(([p, b, d]) => { testPads[p].buttons[b] = { pressed: d, value: d ? 1 : 0 }; }, [pad, button, down]);
    await page.waitForTimeout(100);
  };
  await press(0, 9, true);  // Start
  await press(0, 9, false);
  const ticks = await page.evaluate(() => zorvanek.ticks());
  await page.waitForFunction((t) => zorvanek.ticks() >= t, ticks + 30, { timeout: 30000 });
  await press(0, 15, true);  // held: the left ship turns
  await press(1, 1, true);  // held: the right ship's photon torpedoes
  await page.evaluate(() => { testPads[0] = null; });  // the first one unplugged
  await page.waitForTimeout(100);
  await press(1, 1, false);
  await press(1, 14, true);  // still the right ship's: it turns counter-clockwise
  await page.evaluate(() => { testPads = []; });
  await page.waitForTimeout(100);
  const { record, traced } = await page.evaluate(() => ({ record: zorvanek.record(), traced: zorvanek.trace() }));
  await page.close();
  assert.deepEqual(keyActions(record), ['F2 down', 'F2 up', 'D down', 'KP9 down', 'D up', 'KP9 up', 'KP4 down', 'KP4 up']);
  assert.equal(JSON.parse(lines(traced).pop()).mode, 'match');
});

test('the settings (palette, volume, a moved key) survive a reload; stored nonsense gives the defaults', async () => {
  const page = await open('?time-of-day=5');
  await waitForState(page, ['running'], 30000);
  await page.click('#settings-open');
  await page.selectOption('#palette', 'amber');
  await page.locator('#volume').fill('30');
  await page.locator('#key-moves tr', { hasText: 'left-photons' }).locator('button').click();
  await page.keyboard.press('KeyB');  // left photons from B from now on
  await page.click('#settings button[value=close]');
  await page.reload();
  await waitForState(page, ['running'], 30000);
  // The canvas's lit colour, the moved key and the volume the sound starts at.
  const litColour = () => page.evaluate(() => {
    const { width, height } = zorvanek.texels();
    const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, width, height).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 0) return [data[i], data[i + 1], data[i + 2]];
    return null;
  });
  await page.waitForFunction(() => zorvanek.firstPictureMs() !== null);
  assert.deepEqual(await litColour(), [255, 176, 0]);
  for (const key of ['KeyB', 'KeyE']) {
    await page.keyboard.down(key);
    await page.waitForTimeout(50);
    await page.keyboard.up(key);
  }
  await page.waitForFunction(() => zorvanek.volume() !== null);
  assert.deepEqual(keyActions(await page.evaluate(() => zorvanek.record())), ['E down', 'E up']);
  assert.ok(Math.abs((await page.evaluate(() => zorvanek.volume())) - 30 / 70) < 1e-6);
  await page.evaluate(() => localStorage.setItem('zorvanek-settings', '{"palette":"red","volume":1e9,"keys":{"left-photons":"Nope","x":"KeyQ"}}'));
  await page.reload();
  await waitForState(page, ['running'], 30000);
  await page.waitForFunction(() => zorvanek.firstPictureMs() !== null);
  assert.deepEqual(await litColour(), [255, 255, 255]);
  await page.evaluate(() => localStorage.removeItem('zorvanek-settings'));
  await page.close();
});

test("this visit's input log, downloaded, plays back from a file to the same trace; a bad file dropped on the page only says so", async () => {
  const page = await open('?time-of-day=77&passes-per-tick=1&trace=1');
  await waitForState(page, ['running'], 30000);
  const hold = async (key, ms) => {
    await page.keyboard.down(key);
    await page.waitForTimeout(ms);
    await page.keyboard.up(key);
  };
  await hold('F2', 150);
  await page.waitForFunction(() => zorvanek.ticks() > 80, null, { timeout: 30000 });
  await hold('d', 300);
  await hold('e', 100);
  const [saved] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#save-log')]);
  const played = lines(await page.evaluate(() => zorvanek.trace()));
  assert.match(saved.suggestedFilename(), /^zorvanek-\d{8}-\d{6}\.log$/);
  const log = fs.readFileSync(await saved.path(), 'utf8');
  assert.deepEqual(keyActions(log), ['F2 down', 'F2 up', 'D down', 'D up', 'E down', 'E up']);

  const again = await open('?trace=1');
  await waitForState(again, ['running'], 30000);
  await again.setInputFiles('#log-file', { name: 'visit.log', mimeType: 'text/plain', buffer: Buffer.from(log) });
  await again.waitForFunction((n) => zorvanek.ticks() >= n, played.length, { timeout: 60000 });
  const replayed = lines(await again.evaluate(() => zorvanek.trace())).slice(0, played.length);
  assert.equal(replayed.findIndex((l, i) => l !== played[i]), -1, 'the replay differs from that tick on');
  const dropped = await again.evaluateHandle(() => {
    const items = new DataTransfer();
    items.items.add(new File(['zorvanek-input 1\n12 NOSUCHKEY down\n'], 'bad.log'));
    return items;
  });
  await again.dispatchEvent('body', 'drop', { dataTransfer: dropped });
  await again.waitForFunction(() => zorvanek.message() !== '', null, { timeout: 10000 });
  assert.match(await again.evaluate(() => zorvanek.message()), /^bad\.log:2:/);
  assert.equal(await again.evaluate(() => zorvanek.state()), 'running');
  await page.close();
  await again.close();
});

test('a reload or closing the tab asks first during a match, not on the title pages', async () => {
  const page = await open('?time-of-day=5');
  await waitForState(page, ['running'], 30000);
  // Whether the page asks the browser to ask (the dialog itself is the browser's).
  const asks = () => page.evaluate(() => {
    const leaving = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leaving);
    return leaving.defaultPrevented;
  });
  assert.equal(await asks(), false);
  await page.keyboard.down('F2');
  await page.waitForFunction(() => zorvanek.stat(7) === 1, null, { timeout: 30000 });
  await page.keyboard.up('F2');
  assert.equal(await asks(), true);
  await page.keyboard.down('F1');  // back to the title pages
  await page.waitForTimeout(100);
  await page.keyboard.up('F1');
  await page.waitForFunction(() => zorvanek.stat(7) === 0, null, { timeout: 30000 });
  assert.equal(await asks(), false);
  await page.close();
});

test('the page installs and, after a first visit, loads without the network', async () => {
  const page = await open('?time-of-day=5');
  await waitForState(page, ['running'], 30000);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  const cdp = await browser.context.newCDPSession(page);
  assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  server.down(true);
  try {
    await page.goto(`${server.base}/?time-of-day=9&ticks=3`);
    await waitForState(page, ['ended'], 30000);
    assert.equal(await page.evaluate(() => zorvanek.message()), 'The program ended (status 0). Reload the page to play again.');
  } finally {
    server.down(false);
    await page.close();
  }
});

test('a bad option shows its message and runs nothing', async () => {
  const cases = [
    ['?palette=red', "option palette='red': expected white, green or amber"],
    ['?time-of-day=1573040', "option time-of-day='1573040': expected a whole number from 0 to 1573039"],
    ['?passes-per-tick=0', "option passes-per-tick='0': expected a whole number from 1 to 1000"],
    ['?ticks=', "option ticks='': expected a whole number of ticks from 1"],
    ['?palette=green&palette=amber', 'option palette is given twice in the address'],
    ['?speed=9', "unknown option 'speed' in the address"],
    ['?pal%65tte=r%65d', "option palette='red': expected white, green or amber"],
    ['?input=work/missing.log', 'input=work/missing.log: cannot fetch: HTTP 404'],
    ['?input=work/bad.log', 'work/bad.log:2:'],
    ['?join=7KQ3-M2XD', "option join='7KQ3-M2XD': expected the host's join code: 8 letters and digits, not 12"],
    ['?join=7KQ3-M2XD-9HTB&watch=7KQ3-M2XD-9HTB', 'the address both joins and watches'],
    ['?watch=&input=work/bad.log', 'an input log cannot be played online'],
    // This server is no host: it takes no WebSocket.
    ['?join=', 'the host at 127.0.0.1 closed the connection'],
  ];
  for (const [query, expected] of cases) {
    const page = await open(query);
    await waitForState(page, ['failed'], 30000);
    const { message, ticks, shown } = await page.evaluate(() => ({
      message: zorvanek.message(), ticks: zorvanek.stat(0),
      shown: [...document.querySelectorAll('canvas, button')].filter((e) => e.checkVisibility()).length,
    }));
    await page.close();
    assert.ok(message.startsWith(expected), `${query}: "${message}"`);
    assert.equal(ticks, 0, `${query} ran the game`);
    assert.equal(shown, 0, `${query} still shows the picture or buttons`);
  }
});
