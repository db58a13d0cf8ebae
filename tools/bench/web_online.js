// The host's cost of pages online: a headless host on the loopback serves
// the page, one page joins it and plays (a robot match, which the host's
// --input starts with the function keys), 8 pages watch;
// over SECONDS the host's CPU (of one core) and its memory (VmRSS, VmHWM),
// and the page player's delay and round trip as its status line says.
// With "latency": the page player's key-to-picture time, PRESSES presses
// of F6 on the title pages, from the key event in the page to the first
// frame the page drew with the tick whose gravity switch it changed (as
// its trace has it); OFFLINE=1 the same for the page alone, served by a
// plain server, for the floor.
// With "joined" and HOST=ADDRESS:PORT: a page joins the host already
// running there (tools/bench/web_lossy.sh starts one behind a lossy link)
// and plays for SECONDS; then its waits for the host (how many, a minute,
// in all), the delay and the round trip.
// WINDOW=1 hosts in the window under a virtual X server of its own (robots
// switched on there by xdotool) rather than headless.
// DELAY_MS adds that much each way between the pages and the host (a
// delaying TCP proxy of this script's on the loopback).
//   ./scripts/web.sh build && node tools/bench/web_online.js [SECONDS] [WATCHERS]
//   [DELAY_MS=50] [OFFLINE=1] node tools/bench/web_online.js latency [PRESSES]
//   HOST=ADDRESS:PORT node tools/bench/web_online.js joined [SECONDS]   (DEBUG=1 logs its requests)
'use strict';

const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { serve, launch, startX, waitForState } = require('../../tests/web/browser');

const repo = path.resolve(__dirname, '../..');
const program = path.resolve(process.env.ZORVANEK || path.join(repo, 'build-test/zorvanek'));
const latency = process.argv[2] === 'latency';
const joined = process.argv[2] === 'joined';
const args = latency || joined ? process.argv.slice(3) : process.argv.slice(2);
const seconds = latency ? 0 : Number(args[0] || 60);
const watchers = latency ? 0 : Number(args[0 + 1] || 8);
const presses = latency ? Number(args[0] || 20) : 0;
const delayMs = Number(process.env.DELAY_MS || 0);
const code = '7KQ3-M2XD-9HTB';
const ticksPerSecond = 1193182 / 16390;

function freePort() {
  const helper = path.join(repo, 'tests/support/free_port.bash');
  return Number(execFileSync('bash', ['-c', `source '${helper}'; free_port`]).toString().trim());
}

// Forwards 127.0.0.1:`from` to `to`, each chunk `ms` later, in order.
function delayingProxy(from, to, ms) {
  const server = net.createServer((client) => {
    const upstream = net.connect(to, '127.0.0.1');
    const later = (dst) => (chunk) => setTimeout(() => dst.write(chunk), ms);
    client.on('data', later(upstream));
    upstream.on('data', later(client));
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('close', end);
    upstream.on('close', end);
    client.on('error', end);
    upstream.on('error', end);
  });
  server.listen(from, '127.0.0.1');
  return server;
}

function procStat(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(stat[11]) + Number(stat[12]);  // utime + stime
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((status.match(new RegExp(`${name}:\\s+(\\d+)`)) || [0, 0])[1]);
  return { cpu: ticks / 100, rss: kb('VmRSS'), hwm: kb('VmHWM') };
}

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// Presses F6 `presses` times on `page` (with trace=1), each a second apart,
// and gives the key-to-picture times in ms.
async function keyToPicture(page) {
  await page.evaluate(() => {
    window.bench = { frames: [], keys: [] };
    window.addEventListener('keydown', (e) => { if (e.code === 'F6') bench.keys.push(performance.now()); }, true);
    const frame = () => {
      bench.frames.push([performance.now(), zorvanek.ticks()]);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await page.waitForFunction(() => zorvanek.ticks() >= 100, null, { timeout: 30000 });
  for (let i = 0; i < presses; ++i) {
    await page.keyboard.down('F6');
    await page.waitForTimeout(100);
    await page.keyboard.up('F6');
    await page.waitForTimeout(900);
  }
  const { frames, keys, trace } = await page.evaluate(() => ({ ...bench, trace: zorvanek.trace() }));
  // The ticks whose gravity switch differs from the tick before.
  const flags = trace.split('\n').filter((l) => l).map((l) => JSON.parse(l).worldFlags);
  const changed = [];
  for (let t = 1; t < flags.length; ++t) if (flags[t] !== flags[t - 1]) changed.push(t + 1);
  const times = [];
  for (let i = 0; i < keys.length && i < changed.length; ++i) {
    const shown = frames.find(([at, ticks]) => at >= keys[i] && ticks >= changed[i]);
    if (shown) times.push(shown[0] - keys[i]);
  }
  if (times.length !== presses) throw new Error(`${times.length} of ${presses} presses seen (${keys.length} keys, changed at ${changed})`);
  return times;
}

async function offlineLatency() {
  const server = await serve({ '/': process.env.WEB_DIR || path.join(repo, 'build-web') });
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.base}/?time-of-day=77&trace=1`);
    await waitForState(page, ['running'], 30000);
    report('the page alone', await keyToPicture(page));
  } finally {
    await browser.close();
    server.close();
  }
}

function report(what, times) {
  console.log(`${what}: key to picture over ${times.length} presses of F6: median ${quantile(times, 0.5).toFixed(1)} ms, ` +
              `90 % ${quantile(times, 0.9).toFixed(1)} ms, worst ${Math.max(...times).toFixed(1)} ms`);
}

// Plays on a host already running at HOST.
async function joinedRun() {
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    if (process.env.DEBUG) {
      page.on('requestfinished', (r) => console.log(`${Date.now() % 100000} done ${r.url()}`));
      page.on('requestfailed', (r) => console.log(`${Date.now() % 100000} failed ${r.url()} ${r.failure().errorText}`));
      page.on('request', (r) => console.log(`${Date.now() % 100000} asked ${r.url()}`));
      page.on('console', (m) => console.log(`console: ${m.text()}`));
    }
    await page.goto(`http://${process.env.HOST}/?join=${process.env.CODE || ''}`, { timeout: 90000 });
    try {
      await page.waitForFunction(() => window.zorvanek && zorvanek.ticks() >= 10, null, { timeout: 90000 });
    } catch (e) {
      throw new Error(`the page did not start: ${await page.evaluate(() => window.zorvanek ? `${zorvanek.state()}: ${zorvanek.message()} ${zorvanek.online()}` : 'not loaded')}`);
    }
    const stat = () => page.evaluate(() => [zorvanek.stat(8), zorvanek.stat(9), zorvanek.ticks()]);
    const [waits0, waited0] = await stat();
    const t0 = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const [waits, waited, ticks] = await stat();
    const matchOn = await page.evaluate(() => zorvanek.stat(7));
    const wall = (Date.now() - t0) / 1000;
    console.log(`page joined over ${wall.toFixed(1)} s: ${waits - waits0} waits (${((waits - waits0) / wall * 60).toFixed(0)} a minute), ` +
                `${((waited - waited0) / 1000).toFixed(1)} s waited; delay ${await page.evaluate(() => zorvanek.stat(10))} ticks; ` +
                `${ticks} ticks${matchOn ? ', a match on' : ''}; ${await page.evaluate(() => zorvanek.online())}`);
  } finally {
    await browser.close();
  }
}

async function main() {
  if (joined) return joinedRun();
  if (latency && process.env.OFFLINE === '1') return offlineLatency();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvanek-online-bench-'));
  // Robots on both ships from tick 30: a busy match with no one at the keys.
  const log = path.join(work, 'host.log');
  fs.writeFileSync(log, 'zorvanek-input 1\n10 F3 down\n11 F3 up\n13 F4 down\n14 F4 up\n30 F2 down\n31 F2 up\n');
  const port = freePort();
  const pagePort = delayMs > 0 ? freePort() : port;
  const ticks = latency ? 100000000 : Math.ceil((seconds + 30) * ticksPerSecond);
  const x = process.env.WINDOW === '1' ? await startX() : null;
  const host = x
    ? spawn(program, ['--host', `${port}`, '--no-port-mapping', '--code', code, '--no-audio', '--scale', '1', '--no-config'],
            { cwd: work, stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, DISPLAY: x.display } })
    : spawn(program, ['--headless', '--host', `${port}`, '--no-port-mapping', '--code', code,
                      '--ticks', `${ticks}`, ...(latency ? [] : ['--input', log])],
            { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  host.stderr.on('data', (d) => { errors += d; });
  const proxy = delayMs > 0 ? delayingProxy(pagePort, port, delayMs) : null;
  for (const end = Date.now() + 20000; ;) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/`)).ok) break;
    } catch (e) { /* not yet */ }
    if (Date.now() > end) throw new Error(`no host: ${errors}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  const browser = await launch();
  try {
    const base = `http://127.0.0.1:${pagePort}`;
    const player = await browser.context.newPage();
    await player.goto(`${base}/?join=${code}${latency ? '&trace=1' : ''}`);
    await waitForState(player, ['running', 'failed'], 30000);
    if (latency) {
      const times = await keyToPicture(player);
      report(`the page joined, ${delayMs * 2} ms added round trip (${await player.evaluate(() => zorvanek.online())})`, times);
      return;
    }
    if (x) {
      const id = x.xdotool('search', '--sync', '--onlyvisible', '--name', '^ZORVANEK').trim().split('\n')[0];
      x.xdotool('windowfocus', '--sync', id);
      for (const key of ['F3', 'F4', 'F2']) {
        x.xdotool('keydown', key);
        await new Promise((r) => setTimeout(r, 150));
        x.xdotool('keyup', key);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const pages = [];
    for (let i = 0; i < watchers; ++i) {
      const p = await browser.context.newPage();
      await p.goto(`${base}/?watch=${code}`);
      pages.push(p);
    }
    await new Promise((r) => setTimeout(r, 5000));
    const status = await player.evaluate(() => zorvanek.online());
    const watching = await Promise.all(pages.map((p) => p.evaluate(() => zorvanek.online())));
    const before = procStat(host.pid);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const after = procStat(host.pid);
    const wall = (Date.now() - t0) / 1000;
    const ticksThen = await player.evaluate(() => zorvanek.ticks());
    console.log(`${x ? 'window' : 'headless'} host with 1 page player and ${watchers} page watchers, ${delayMs * 2} ms added round trip, ${wall.toFixed(1)} s:`);
    console.log(`  CPU ${(100 * (after.cpu - before.cpu) / wall).toFixed(1)} % of a core; memory ${after.rss} kB resident (peak ${after.hwm} kB)`);
    console.log(`  player: ${status}; ${ticksThen} ticks`);
    console.log(`  watchers following: ${watching.filter((w) => /^watching/.test(w)).length} of ${watchers}`);
  } finally {
    await browser.close();
    host.kill();
    if (x) x.close();
    if (proxy) proxy.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
