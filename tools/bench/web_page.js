// The web page's figures in a headless Chromium: the tick rate and the
// ticks' lateness over 60 s of a robot match, the page's CPU use meanwhile,
// the size of the files served (gzip -9), the time
// from loading to the first picture, and the audio latency the Web Audio
// clock gives.
//   ./scripts/web.sh build && node tools/bench/web_page.js [SECONDS]
// WIDTH, HEIGHT (the page's size, 1280 x 1000) and DPR (device pixels to a
// page pixel, 1) set the screen it runs on.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { serve, launch, waitForState } = require('../../tests/web/browser');

const repo = path.resolve(__dirname, '../..');
const seconds = Number(process.argv[2] || 60);
const kTickRate = 1193182 / 16390;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvanek-bench-'));
  // Robots on both sides from tick 30; the match runs from then on.
  fs.writeFileSync(path.join(work, 'robots.log'),
                   'zorvanek-input 1\ntime-of-day 29\n10 F3 down\n11 F3 up\n13 F4 down\n14 F4 up\n30 F2 down\n31 F2 up\n');
  const server = await serve({ '/': process.env.WEB_DIR || path.join(repo, 'build-web'), '/work/': work });
  const device = {
    viewport: { width: Number(process.env.WIDTH || 1280), height: Number(process.env.HEIGHT || 1000) },
    deviceScaleFactor: Number(process.env.DPR || 1),
  };
  const browser = await launch({ device });
  try {
    // Load to first picture, five fresh loads.
    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.context.newPage();
      await page.goto(`${server.base}/?time-of-day=1`);
      await page.waitForFunction(() => window.zorvanek && zorvanek.firstPictureMs() !== null, null, { timeout: 30000 });
      firsts.push(await page.evaluate(() => zorvanek.firstPictureMs()));
      await page.close();
    }
    const sizes = server.served.filter((s) => !s.path.startsWith('/work/') && s.path !== '/favicon.ico');
    const unique = new Map(sizes.map((s) => [s.path, s]));
    let raw = 0, gzipped = 0;
    const files = [];
    for (const s of unique.values()) {
      const file = path.join(process.env.WEB_DIR || path.join(repo, 'build-web'), s.path === '/' ? 'index.html' : s.path);
      const body = fs.readFileSync(file);
      const z = zlib.gzipSync(body, { level: 9 }).length;
      raw += body.length;
      gzipped += z;
      files.push(`${path.basename(file)} ${body.length} (${z})`);
    }

    // The robot match, held to the page's clock.
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(`${server.base}/?input=work/robots.log`);
    await waitForState(page, ['running'], 30000);
    await page.mouse.click(10, 10);  // starts the sound
    await page.waitForFunction(() => zorvanek.ticks() > 60, null, { timeout: 30000 });
    const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const sample = () => page.evaluate(() => ({ ticks: zorvanek.ticks(), at: performance.now() }));
    const busy0 = await busy(), from = await sample();
    await page.waitForTimeout(seconds * 1000);
    const cpu = (await busy()) - busy0, to = await sample();
    const wall = (to.at - from.at) / 1000;
    const rate = (to.ticks - from.ticks) / wall;
    const figures = await page.evaluate(() => ({
      ticks: zorvanek.stat(0), rate: zorvanek.stat(1), median: zorvanek.stat(2), p99: zorvanek.stat(3),
      worst: zorvanek.stat(4), resyncs: zorvanek.stat(5), lateSounds: zorvanek.stat(6), audio: zorvanek.audio(),
    }));

    const a = figures.audio;
    console.log(`screen ${device.viewport.width} x ${device.viewport.height}, device pixel ratio ${device.deviceScaleFactor}; ` +
                `canvas ${JSON.stringify(await page.evaluate(() => zorvanek.texels()))}`);
    console.log(`files served: ${files.join(', ')}; ${raw} bytes, ${gzipped} gzip -9`);
    console.log(`load to first picture: median ${median(firsts).toFixed(0)} ms of 5 loads (${firsts.map((f) => f.toFixed(0)).join(', ')})`);
    console.log(`robot match, ${wall.toFixed(0)} s: ${rate.toFixed(4)} ticks a second against ${kTickRate.toFixed(4)} ` +
                `(${figures.rate.toFixed(4)} from the first tick of the page); ` +
                `lateness median ${figures.median.toFixed(2)} ms, 99 % ${figures.p99.toFixed(2)} ms, worst ${figures.worst.toFixed(2)} ms; ` +
                `resyncs ${figures.resyncs}; page main thread busy ${(100 * cpu / wall).toFixed(1)} %`);
    if (a) {
      console.log(`audio: ${a.rate} Hz, ${a.frames} frames a buffer; lead ${a.leadMs.toFixed(1)} ms + base latency ` +
                  `${(1000 * a.baseLatency).toFixed(1)} ms + output latency ${(1000 * a.outputLatency).toFixed(1)} ms = ` +
                  `${(a.leadMs + 1000 * (a.baseLatency + a.outputLatency)).toFixed(1)} ms from a speaker operation to the output; ` +
                  `${figures.lateSounds} operations came too late to sound at their time`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
