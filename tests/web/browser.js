// What the page's tests and benchmark share: a static server on the
// loopback for the built page and the test logs, a headless Chromium from
// the system driven over the DevTools protocol, and the headless program.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { chromium } = require('playwright-core');

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.log': 'text/plain', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// Serves GET /PATH from `roots` ({'/': dir, '/fixtures/': dir}), and gives
// the sizes of what it served. Only files under a root are served. While
// `down(true)` holds, every connection is cut (the network is gone).
async function serve(roots) {
  const served = [];
  let isDown = false;
  const server = http.createServer((req, res) => {
    if (isDown) {
      req.socket.destroy();
      return;
    }
    const url = new URL(req.url, 'http://localhost');
    const prefix = Object.keys(roots).sort((a, b) => b.length - a.length).find((p) => url.pathname.startsWith(p));
    const root = prefix && path.resolve(roots[prefix]);
    const rel = prefix ? decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html' : '';
    const file = root && path.resolve(root, rel);
    if (!file || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    served.push({ path: url.pathname, bytes: body.length });
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`, served, close: () => server.close(),
    down: (value) => { isDown = value; },
  };
}

// A Chromium with a new empty profile, no network of its own, under the
// browsers' usual rule for sound (it starts only after a key, a click or a
// tap). Headless, or with `display` (an X server's ":N") a window there;
// `device` gives the viewport, device pixel ratio and touch of Playwright's
// context options.
async function launch({ display, device } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvanek-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: !display,
    env: display ? { ...process.env, DISPLAY: display } : process.env,
    chromiumSandbox: process.getuid() !== 0,  // the sandbox cannot run as root
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=document-user-activation-required',
           ...(display ? ['--window-position=0,0', '--window-size=1024,768'] : [])],
    viewport: display ? null : { width: 1280, height: 1000 },
    ...device,
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A virtual X server of our own (Xvfb), for a Chromium window that takes
// real key events (xdotool): the browser's own shortcuts come only that way.
async function startX(size = '1024x768') {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  const display = `:${number}`;
  return {
    display,
    // xdotool with `args` on this server.
    xdotool: (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 20000 }).toString(),
    close: () => server.kill(),
  };
}

async function waitForState(page, states, timeout) {
  await page.waitForFunction((s) => window.zorvanek && s.includes(zorvanek.state()), states, { timeout });
}

// The picture on the canvas as PBM bits (640 x 200, lit pixels bit 0), each
// picture pixel read at the middle of its block of texels.
async function canvasPicture(page) {
  const bits = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const { width, height } = zorvanek.texels();
    const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const across = width / 640, down = height / 200;
    const out = new Uint8Array(80 * 200).fill(0xff);
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 640; ++x) {
        const at = ((y * down + (down >> 1)) * width + x * across + (across >> 1)) * 4;
        const lit = data[at] + data[at + 1] + data[at + 2] > 3 * 128;
        if (lit) out[y * 80 + (x >> 3)] &= ~(0x80 >> (x & 7));
      }
    return Array.from(out);
  });
  return Buffer.from(bits);
}

// Runs the headless program with `args` in `dir`.
function headless(args, dir) {
  const program = path.resolve(process.env.ZORVANEK || path.join(__dirname, '../../build/zorvanek'));
  execFileSync(program, ['--headless', ...args], { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'], timeout: 60000 });
}

// A PBM file's pixels (after its "P4\n640 200\n" header).
function pbmBits(file) {
  const data = fs.readFileSync(file);
  const header = Buffer.from('P4\n640 200\n');
  if (!data.subarray(0, header.length).equals(header)) throw new Error(`${file}: not a 640 x 200 PBM`);
  return data.subarray(header.length);
}

module.exports = { serve, launch, startX, waitForState, canvasPicture, headless, pbmBits };
