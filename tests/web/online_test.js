// The page opened from a desktop host, in a real headless Chromium: a
// headless host on the loopback serves the page, which joins it over its
// WebSocket and plays the other ship; a watcher page follows the game; a
// page with a wrong code is refused.
//   node --test tests/web/online_test.js   (ZORVANEK: the headless program,
//   build-test/zorvanek, which serves the checkout's build-web/)
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { test, before, after } = require('node:test');
const { launch, waitForState } = require('./browser');

const repo = path.resolve(__dirname, '../..');
const program = path.resolve(process.env.ZORVANEK || path.join(repo, 'build-test/zorvanek'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvanek-online-'));
const code = '7KQ3-M2XD-9HTB';
const ticks = 700;  // about ten seconds

const lines = (text) => text.split('\n').filter((l) => l !== '');

// A port free on the loopback for UDP and TCP, from the shell tests' helper.
function freePort() {
  const helper = path.join(repo, 'tests/support/free_port.bash');
  return Number(execFileSync('bash', ['-c', `source '${helper}'; free_port`]).toString().trim());
}

// A headless host that waits for its player, plays `ticks` ticks from then
// and writes its trace. Resolves once it serves the page.
async function startHost(port, trace) {
  const host = spawn(program, ['--headless', '--host', `${port}`, '--no-port-mapping', '--code', code,
                               '--time-of-day', '77', '--ticks', `${ticks}`, '--trace', trace],
                     { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  host.stderr.on('data', (d) => { errors += d; });
  const ended = new Promise((resolve) => host.on('exit', (status) => resolve(status)));
  for (const end = Date.now() + 20000; ;) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/`);
      if (response.ok) break;
    } catch (e) {
      // not listening yet
    }
    if (Date.now() > end) throw new Error(`the host never served the page: ${errors}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { ended, errors: () => errors, kill: () => host.kill() };
}

let browser;
before(async () => { browser = await launch(); });
after(async () => {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test('a page opened at the host plays the other ship: its keys reach both games, whose traces are equal; a second player finds the game full; a watcher follows', async () => {
  const port = freePort();
  const hostTrace = path.join(work, 'host.trace');
  const host = await startHost(port, hostTrace);
  try {
    const page = await browser.context.newPage();
    await page.goto(`http://127.0.0.1:${port}/?join=${code.toLowerCase()}&trace=1&ticks=${ticks}`);
    await waitForState(page, ['running', 'failed'], 30000);
    const waitTicks = (n) => page.waitForFunction((t) => zorvanek.ticks() >= t, n, { timeout: 30000 });
    await waitTicks(20);
    assert.match(await page.evaluate(() => zorvanek.online()), /^right ship, left: 127\.0\.0\.1, round trip \d+ ms$/);
    assert.match(await page.title(), /^ZORVANEK: right ship/);

    // A second player finds the game full.
    const late = await browser.context.newPage();
    await late.goto(`http://127.0.0.1:${port}/?join=${code}`);
    await waitForState(late, ['failed'], 30000);
    assert.match(await late.evaluate(() => zorvanek.message()), /the host refused to play: the game is full/);
    await late.close();

    const hold = async (key, ms) => {
      await page.keyboard.down(key);
      await page.waitForTimeout(ms);
      await page.keyboard.up(key);
    };
    await hold('F2', 150);  // starts a match
    await waitTicks(150);
    // A watcher comes during the match: it catches up on the game so far.
    const watcher = await browser.context.newPage();
    await watcher.goto(`http://127.0.0.1:${port}/?watch=${code}&trace=1&ticks=${ticks}`);
    await hold('d', 400);  // the left ship's key: turns this page's own, the right one
    await hold('e', 150);  // and fires
    await waitForState(page, ['ended', 'failed'], 60000);
    assert.equal(await page.evaluate(() => zorvanek.message()), 'The program ended (status 0). Reload the page to play again.');
    assert.equal(await host.ended, 0, host.errors());

    const traced = lines(await page.evaluate(() => zorvanek.trace()));
    const want = lines(fs.readFileSync(hostTrace, 'utf8'));
    assert.equal(traced.length, ticks);
    assert.deepEqual(traced, want);
    // The page's keys made a match and moved the right ship in both games.
    const match = want.map((l) => JSON.parse(l)).filter((s) => s.mode === 'match');
    assert.ok(match.length > 0, 'no match began');
    const record = await page.evaluate(() => zorvanek.record());
    for (const key of ['F2 down', 'KP6 down', 'KP9 down'])  // the right ship's turn and fire
      assert.ok(record.includes(key), `the merged stream has no ${key}:\n${record}`);

    await waitForState(watcher, ['ended', 'failed'], 60000);
    assert.match(await watcher.evaluate(() => zorvanek.online()), /^watching 127\.0\.0\.1|^the game ended/);
    assert.deepEqual(lines(await watcher.evaluate(() => zorvanek.trace())), want);
  } finally {
    host.kill();
  }
});

test('a page with a wrong join code is refused with the reason, and the host goes on waiting', async () => {
  const port = freePort();
  const host = await startHost(port, path.join(work, 'refused.trace'));
  try {
    const page = await browser.context.newPage();
    await page.goto(`http://127.0.0.1:${port}/?join=2222-2222-2222`);
    await waitForState(page, ['failed'], 30000);
    assert.match(await page.evaluate(() => zorvanek.message()), /the host refused to play: the join code is wrong/);
    assert.match(host.errors(), /refused a player from 127\.0\.0\.1:\d+: a wrong join code/);
    const bad = await browser.context.newPage();
    await bad.goto(`http://127.0.0.1:${port}/?join=7KQ3-M2XD`);
    await waitForState(bad, ['failed'], 30000);
    assert.match(await bad.evaluate(() => zorvanek.message()), /join=.*expected the host's join code/);
  } finally {
    host.kill();
  }
});
