'use strict';
// The page's side of the web host: it starts the game once the address is
// read and the input log fetched, draws the canvas at each animation frame,
// passes keys (by KeyboardEvent.code), touch controls and game controllers
// in, runs the speaker through Web Audio from the first input the browser
// allows, keeps the settings, saves and plays input logs, and gives the
// tests a hook (window.zorvanek). Everything the game decides is in the
// WebAssembly module; this file only moves things between it and the page.

const zorvanekPage = (() => {
  const canvas = document.getElementById('picture');
  const area = document.getElementById('screen');
  const messageBox = document.getElementById('message');
  const printedBox = document.getElementById('printed');
  const soundLabel = document.getElementById('sound');
  const onlineBox = document.getElementById('online');
  let onlineLine = '';  // what the page last said of its host
  const settingsPanel = document.getElementById('settings');
  const context2d = canvas.getContext('2d');
  // The longest input log taken, in characters.
  const kMaxLogText = 64 << 20;

  let state = 'loading';  // then 'running', 'ended' or 'failed'
  let status = null;
  let texWidth = 0, texHeight = 0;
  let firstPictureMs = null;
  let audio = null;
  let keyCode = 0;  // the module's buffer for a key's code

  // Text only (textContent): a message may quote the address.
  function showMessage(text, isError) {
    messageBox.textContent = text;
    messageBox.className = isError ? 'error' : '';
    messageBox.hidden = false;
    layout();
  }

  function fail(text) {
    state = 'failed';
    document.body.classList.add('failed');
    showMessage(text, true);
  }

  function layout() {
    if (state === 'loading' || state === 'failed') return;
    // Held sideways, a touch screen's picture takes a 4:3 of the height,
    // the ships' controls the rest either side.
    const sideways = document.body.classList.contains('touch') && matchMedia('(orientation: landscape)').matches;
    area.style.width = sideways ? `${Math.floor(Math.min(area.clientHeight * 4 / 3, window.innerWidth * 0.6))}px` : '';
    const ratio = window.devicePixelRatio || 1;
    Module._zv_web_layout(Math.round(area.clientWidth * ratio), Math.round(area.clientHeight * ratio),
                          area.clientWidth, area.clientHeight);
    const value = (i) => Module._zv_web_layout_value(i);
    canvas.style.left = `${value(0) / ratio}px`;
    canvas.style.top = `${value(1) / ratio}px`;
    canvas.style.width = `${value(2) / ratio}px`;
    canvas.style.height = `${value(3) / ratio}px`;
    // Two device pixels or more to a texel: whole blocks each (a row one
    // more pixel than the next is then hardly seen); fewer, smooth scaling
    // keeps every row the same height.
    const blocky = value(2) >= 2 * value(4) && value(3) >= 2 * value(5);
    canvas.style.imageRendering = blocky ? 'pixelated' : 'auto';
    if (value(4) !== texWidth || value(5) !== texHeight) {
      // A new size clears the canvas: draw it again at once.
      texWidth = canvas.width = value(4);
      texHeight = canvas.height = value(5);
      drawFrame();
    }
  }

  function drawFrame() {
    const pixels = Module._zv_web_frame();
    if (pixels === 0) return;
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, texWidth * texHeight * 4);
    context2d.putImageData(new ImageData(bytes, texWidth, texHeight), 0, 0);
    if (firstPictureMs === null) firstPictureMs = performance.now();
  }

  function animationFrame() {
    drawFrame();
    pollPads();
    if (state === 'running') requestAnimationFrame(animationFrame);
  }

  // ---- Keys ----

  // The browser's own keys stay with it: anything with Ctrl, Alt or Meta
  // held (reload, find, the address bar, zoom, the developer tools), Tab
  // and F5. Alt+Enter alone is the page's: full screen.
  function browserKeeps(event) {
    if (event.code === 'Tab' || event.code === 'F5') return true;
    return event.ctrlKey || event.metaKey || (event.altKey && !isEnter(event));
  }

  function isEnter(event) {
    return event.code === 'Enter' || event.code === 'NumpadEnter';
  }

  // Gives what zv_web_key gives for the key `code` going down or up.
  function passKey(code, down, repeat) {
    writeCode(code);
    return Module._zv_web_key(down ? 1 : 0, repeat ? 1 : 0);
  }

  function onKey(event, down) {
    if (state !== 'running' || (down && settingsPanel.open)) return;
    if (down) {
      startSound();
      if (browserKeeps(event)) return;
      if (event.altKey) {  // Alt+Enter
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        return;
      }
    }
    // A key the game holds is let go whatever else is held meanwhile.
    const action = passKey(event.code, down, event.repeat);
    if (action < 0 || (!down && browserKeeps(event))) return;  // not the game's: the browser keeps it
    event.preventDefault();
    if (action === 1) toggleFullscreen();
    else if (action === 2) screenshot();
  }

  // ---- The ships' controls: game controllers and a touch screen ----

  // Bits of the game's bindings: rotate cw, rotate ccw, shield energy,
  // weapon energy, phasers, photons, impulse, cloak, hyperspace.
  const Bind = {cw: 1, ccw: 2, shield: 4, weapon: 8, phasers: 16, photons: 32, impulse: 64, cloak: 128, hyper: 256};
  // Each ship's controls as its touch screen's buttons hold them.
  const touchHeld = [0, 0];

  function sendHeld(player) {
    if (state === 'running') Module._zv_web_touch(player, touchHeld[player]);
  }

  // The function keys that the page's buttons and the controllers press,
  // each down while any of them holds it.
  const functionHolds = new Map();

  function holdFunctionKey(code, down) {
    const was = functionHolds.get(code) || 0;
    const now = Math.max(0, was + (down ? 1 : -1));
    functionHolds.set(code, now);
    if ((was === 0) !== (now === 0) && state === 'running') passKey(code, now > 0, false);
    for (const button of document.querySelectorAll(`#keys button[data-code="${code}"]`))
      button.classList.toggle('held', now > 0);
  }

  // The controller flying each ship (the first plugged in the left, the
  // next the right), by its index, and the function keys it holds. A
  // controller keeps its ship while it stays plugged in. The game reads
  // what a controller's buttons and axes do (zv_web_controller).
  const pads = [null, null];
  const kPadFunctionKeys = ['F1', 'F2'];  // zv_web_controller's bits

  function setPadFunctions(slot, functions) {
    kPadFunctionKeys.forEach((code, bit) => {
      const down = (functions & (1 << bit)) !== 0;
      if (down === slot.functions.has(code)) return;
      if (down) slot.functions.add(code);
      else slot.functions.delete(code);
      holdFunctionKey(code, down);
    });
  }

  // A controller unplugged lets go of everything it held.
  function dropPad(player) {
    setPadFunctions(pads[player], 0);
    pads[player] = null;
    Module._zv_web_controller_gone(player);
  }

  function pollPads() {
    if (!navigator.getGamepads || !Module._zv_web_controller) return;
    const plugged = Array.from(navigator.getGamepads()).filter((p) => p && p.connected && p.mapping === 'standard');
    for (let player = 0; player < 2; ++player)
      if (pads[player] && !plugged.some((p) => p.index === pads[player].index)) dropPad(player);
    for (const pad of plugged) {
      let player = pads.findIndex((slot) => slot && slot.index === pad.index);
      if (player < 0) {
        player = pads.indexOf(null);
        if (player < 0) continue;  // a third controller flies nothing
        pads[player] = {index: pad.index, functions: new Set(), pressed: 0};
      }
      const slot = pads[player];
      const pressed = pad.buttons.filter((b) => b && b.pressed).length;
      if (pressed > slot.pressed) startSound();
      slot.pressed = pressed;
      const buttons = pad.buttons.reduce((bits, b, i) => (b && b.pressed && i < 31 ? bits | (1 << i) : bits), 0);
      const axis = (i) => pad.axes[i] || 0;
      const value = (i) => (pad.buttons[i] ? pad.buttons[i].value : 0);  // the triggers
      setPadFunctions(slot, Module._zv_web_controller(player, buttons, axis(0), axis(1), axis(2), axis(3), value(6), value(7)));
    }
  }

  // The touch controls: a ship's nine controls on its half of the screen.
  const kPadButtons = [
    ['ccw', 'Turn left'], ['impulse', 'Thrust'], ['cw', 'Turn right'],
    ['phasers', 'Phasers'], ['photons', 'Photons'], ['cloak', 'Cloak'],
    ['shield', 'To shield'], ['hyper', 'Hyper­space'], ['weapon', 'To weapons'],
  ];
  // Each pointer (finger, mouse) down on a control: what it holds.
  const pointers = new Map();

  function touchesChanged() {
    const held = [0, 0];
    for (const hold of pointers.values()) if (hold.player !== undefined) held[hold.player] |= hold.bit;
    for (const player of [0, 1])
      if (held[player] !== touchHeld[player]) {
        touchHeld[player] = held[player];
        sendHeld(player);
      }
    for (const button of document.querySelectorAll('.pad button')) {
      const player = Number(button.parentElement.dataset.player), bit = Bind[button.dataset.bind];
      button.classList.toggle('held', (touchHeld[player] & bit) !== 0);
    }
  }

  function pointerDown(event) {
    const button = event.target.closest('button');
    if (!button || state !== 'running') return;
    event.preventDefault();  // no focus, no text selection, no scrolling
    if (pointers.has(event.pointerId)) return;
    if (button.dataset.code) {
      pointers.set(event.pointerId, {code: button.dataset.code, at: performance.now()});
      holdFunctionKey(button.dataset.code, true);
    } else {
      const player = Number(button.parentElement.dataset.player);
      pointers.set(event.pointerId, {player, bit: Bind[button.dataset.bind], at: performance.now()});
      touchesChanged();
    }
  }

  // A tap holds its control for 50 ms at least, so that the game, which
  // looks at its keys once a tick (14 ms), sees it however short it was.
  const kShortestHoldMs = 50;

  function pointerUp(event) {
    const hold = pointers.get(event.pointerId);
    if (!hold) return;
    const release = () => {
      pointers.delete(hold);
      if (hold.code) holdFunctionKey(hold.code, false);
      else touchesChanged();
    };
    pointers.delete(event.pointerId);
    pointers.set(hold, hold);  // held until released
    const left = hold.at + kShortestHoldMs - performance.now();
    if (left > 0) setTimeout(release, left);
    else release();
  }

  function buildTouchControls() {
    for (const pad of document.querySelectorAll('.pad'))
      for (const [bind, label] of kPadButtons) {
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.bind = bind;
        button.textContent = label;
        pad.appendChild(button);
      }
    for (const area of document.querySelectorAll('.pad, #keys')) {
      area.addEventListener('pointerdown', pointerDown);
      area.addEventListener('contextmenu', (e) => e.preventDefault());
    }
    for (const name of ['pointerup', 'pointercancel']) window.addEventListener(name, pointerUp);
    // A touch screen shows the controls from the start, or from its first touch.
    const touch = () => document.body.classList.add('touch');
    if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) touch();
    window.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch' && !document.body.classList.contains('touch')) {
        touch();
        layout();
      }
    }, true);
  }

  // ---- Sound: browsers start it only after a key, a click or a tap ----

  // Called on every key, click, tap and controller button: the first that
  // the browser allows starts the sound, and until one does each tries
  // again (a first Shift or Esc does not count, nor a touch before it lifts).
  function startSound() {
    if (state !== 'running' || (audio !== null && audio.failed)) return;
    if (audio === null && navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    try {
      if (audio === null) {
        audio = {ac: new AudioContext({latencyHint: 'interactive'}), node: null};
        audio.ac.onstatechange = soundChanged;
      }
      if (audio.ac.state === 'suspended') audio.ac.resume().then(soundChanged, () => {});
      soundChanged();
    } catch (e) {
      audio = {failed: String(e)};
      soundLabel.textContent = `No sound: ${e}`;
    }
  }

  // The speaker is opened once the browser runs the audio, and the label
  // says whether it does.
  function soundChanged() {
    const running = audio.ac.state === 'running';
    if (running && audio.node === null) {
      const frames = 1024;
      const node = audio.ac.createScriptProcessor(frames, 0, 1);
      audio.leadMs = Module._zv_web_audio_open(audio.ac.sampleRate, frames);
      audio.frames = frames;
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer.getChannelData(0);
        const samples = Module._zv_web_audio();
        if (samples === 0) return out.fill(0);
        const from = new Int16Array(Module.HEAPU8.buffer, samples, out.length);
        for (let i = 0; i < out.length; ++i) out[i] = from[i] / 32768;
      };
      audio.gain = audio.ac.createGain();
      node.connect(audio.gain).connect(audio.ac.destination);
      audio.node = node;
      applyVolume();
    }
    soundLabel.textContent = running ? 'Sound on.' : 'Sound starts with the next key, click or tap.';
  }

  // ---- Full screen and screenshots ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // Offers `blob` as a download named zorvanek-YYYYMMDD-HHMMSS.`ext`.
  function download(blob, ext) {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `zorvanek-${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
                    `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.${ext}`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The picture as the window's screenshot has it, as a PNG download: 4:3
  // at 800 x 600 in the palette's colour, each row three rows high and each
  // column 1.25 pixels wide (a column's edge shares a pixel with its
  // neighbour, by how much of the pixel each covers): crisp, not smoothed.
  function screenshot() {
    if (texWidth === 0) return;
    const across = texWidth / 640, down = texHeight / 200;
    const texels = context2d.getImageData(0, 0, texWidth, texHeight).data;
    const lit = Module._zv_web_lit();
    const colour = [(lit >> 16) & 0xff, (lit >> 8) & 0xff, lit & 0xff];
    const shot = new ImageData(800, 600);
    for (let y = 0; y < 200; ++y) {
      const row = (y * down + (down >> 1)) * texWidth;
      const isLit = (x) => {
        const at = (row + x * across + (across >> 1)) * 4;
        return texels[at] + texels[at + 1] + texels[at + 2] > 0;
      };
      for (let x = 0; x < 800; ++x) {
        // Output column x covers picture columns [0.8 x, 0.8 x + 0.8).
        const from = x * 4, first = Math.floor(from / 5), share = Math.min(5 - (from % 5), 4) / 4;
        const level = (isLit(first) ? share : 0) + (share < 1 && isLit(first + 1) ? 1 - share : 0);
        for (let r = 0; r < 3; ++r) {
          const at = ((y * 3 + r) * 800 + x) * 4;
          for (let c = 0; c < 3; ++c) shot.data[at + c] = Math.round(colour[c] * level);
          shot.data[at + 3] = 255;
        }
      }
    }
    const out = document.createElement('canvas');
    out.width = 800;
    out.height = 600;
    out.getContext('2d').putImageData(shot, 0, 0);
    out.toBlob((blob) => download(blob, 'png'), 'image/png');
  }

  // ---- Settings: palette, volume and moved keys, kept in localStorage ----

  const kSettingsKey = 'zorvanek-settings';
  const kPalettes = ['white', 'green', 'amber'];
  const settings = {palette: 'white', volume: 70, keys: {}};
  let movableKeys = [];  // the names of the keys the settings can move
  let capturing = null;  // the movable key waiting for its new key

  // Anything stored that is not a setting as the page writes it is left out.
  function readSettings() {
    let stored = null;
    try {
      stored = JSON.parse(localStorage.getItem(kSettingsKey) || 'null');
    } catch (e) {
      stored = null;
    }
    if (stored === null || typeof stored !== 'object') return;
    if (kPalettes.includes(stored.palette)) settings.palette = stored.palette;
    if (Number.isInteger(stored.volume) && stored.volume >= 0 && stored.volume <= 100) settings.volume = stored.volume;
    if (stored.keys !== null && typeof stored.keys === 'object')
      for (const [name, code] of Object.entries(stored.keys))
        if (movableKeys.includes(name) && typeof code === 'string' && /^[A-Za-z0-9]{1,31}$/.test(code))
          settings.keys[name] = code;
  }

  function saveSettings() {
    try {
      localStorage.setItem(kSettingsKey, JSON.stringify(settings));
    } catch (e) {
      // Storage refused (a private window): the settings hold for this visit.
    }
  }

  function writeCode(code) {
    code = code.slice(0, 31);
    for (let i = 0; i < code.length; ++i) Module.HEAPU8[keyCode + i] = code.charCodeAt(i) & 0x7f;
    Module.HEAPU8[keyCode + code.length] = 0;
  }

  // The moved keys to the game; a code it does not know is dropped.
  function applyKeys() {
    movableKeys.forEach((name, i) => {
      writeCode(settings.keys[name] || '');
      if (Module._zv_web_move_key(i) < 0) delete settings.keys[name];
    });
  }

  function applyVolume() {
    if (audio && audio.gain) audio.gain.gain.value = settings.volume / 70;  // 70: the synthesiser's own level
  }

  function buildSettingsPanel(addressPalette) {
    const palette = document.getElementById('palette');
    palette.value = kPalettes[addressPalette >= 0 ? addressPalette : kPalettes.indexOf(settings.palette)];
    palette.disabled = addressPalette >= 0;  // the address's palette holds for this visit
    palette.addEventListener('change', () => {
      settings.palette = palette.value;
      Module._zv_web_palette(kPalettes.indexOf(palette.value));
      saveSettings();
    });
    const volume = document.getElementById('volume');
    volume.value = settings.volume;
    volume.addEventListener('input', () => {
      settings.volume = Number(volume.value);
      applyVolume();
      saveSettings();
    });
    const table = document.getElementById('key-moves');
    for (const name of movableKeys) {
      const row = table.insertRow();
      row.insertCell().textContent = name;
      const shown = row.insertCell();
      shown.className = 'code';
      const change = document.createElement('button');
      change.type = 'button';
      change.textContent = 'Change';
      change.addEventListener('click', () => {
        capturing = name;
        showKeys();
      });
      row.insertCell().appendChild(change);
    }
    document.getElementById('keys-reset').addEventListener('click', () => {
      settings.keys = {};
      capturing = null;
      applyKeys();
      saveSettings();
      showKeys();
    });
    // The next key (by its place) becomes the key waited for; Esc leaves it.
    settingsPanel.addEventListener('keydown', (event) => {
      if (capturing === null) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.code !== 'Escape') {
        settings.keys[capturing] = event.code;
        applyKeys();
        saveSettings();
      }
      capturing = null;
      showKeys();
    });
    document.getElementById('settings-open').addEventListener('click', () => {
      showKeys();
      settingsPanel.showModal();
    });
    settingsPanel.addEventListener('close', () => { capturing = null; });
  }

  function showKeys() {
    const rows = document.getElementById('key-moves').rows;
    movableKeys.forEach((name, i) => {
      rows[i].cells[1].textContent = capturing === name ? 'press a key (Esc: as it was)' : settings.keys[name] || 'its own key';
    });
  }

  // ---- Input logs: this visit's downloaded, one from the player's disk played ----

  let nextRun = null;  // a log to play once the run ends

  function saveLog() {
    if (state === 'running' || state === 'ended') download(new Blob([zorvanek.record()], {type: 'text/plain'}), 'log');
  }

  // Plays the log in `file` from the start, in place of the run going on.
  async function playFile(file) {
    if (state !== 'running' && state !== 'ended') return;
    if (file.size > kMaxLogText) return showMessage(`${file.name}: longer than ${kMaxLogText} characters`, true);
    let text;
    try {
      text = await file.text();
    } catch (e) {
      return showMessage(`${file.name}: cannot read: ${e.message}`, true);
    }
    // Called straight: ccall, while the game sleeps, would give a promise.
    const problem = withText(text, (at) => withText(file.name, (name) => Module.UTF8ToString(Module._zv_web_check_log(at, name))));
    if (problem) return showMessage(problem, true);
    nextRun = {text, name: file.name};
    if (state === 'running') Module._zv_web_stop();
    else run(text, file.name);
  }

  // Calls `use` with `text` in the module's memory (0 for null).
  function withText(text, use) {
    if (text === null) return use(0);
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    try {
      Module.stringToUTF8(text, at, size);
      return use(at);
    } finally {
      Module._free(at);
    }
  }

  // ---- Starting ----

  async function fetchLog(address) {
    let response;
    try {
      response = await fetch(new URL(address, location.href));
    } catch (e) {
      throw new Error(`input=${address}: cannot fetch: ${e.message}`);
    }
    if (!response.ok) throw new Error(`input=${address}: cannot fetch: HTTP ${response.status}`);
    const text = await response.text();
    if (text.length > kMaxLogText) throw new Error(`input=${address}: longer than ${kMaxLogText} characters`);
    return text;
  }

  async function start() {
    const problem = Module.ccall('zv_web_configure', 'string', ['string'], [location.search]);
    if (problem) return fail(problem);
    const address = Module.UTF8ToString(Module._zv_web_input());
    let text = null;
    if (address) {
      try {
        text = await fetchLog(address);
      } catch (e) {
        return fail(e.message);
      }
    }
    keyCode = Module._zv_web_key_code();
    for (let i = 0, name; (name = Module._zv_web_movable_key(i)) !== 0; ++i) movableKeys.push(Module.UTF8ToString(name));
    readSettings();
    const addressPalette = Module._zv_web_address_palette();
    if (addressPalette < 0) Module._zv_web_palette(kPalettes.indexOf(settings.palette));
    applyKeys();
    buildSettingsPanel(addressPalette);
    hiddenChanged();
    run(text, address);
  }

  // Runs the game with the log `text` (null: none) named `name`, until it
  // ends; then plays the log that came meanwhile, if one did.
  async function run(text, name) {
    nextRun = null;
    const wasRunning = state === 'running';
    state = 'running';
    messageBox.hidden = true;
    layout();
    if (!wasRunning) requestAnimationFrame(animationFrame);
    const now = new Date();
    const seconds = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
    const size = text === null ? 0 : Module.lengthBytesUTF8(text) + 1;
    const at = text === null ? 0 : Module._malloc(size);
    if (at) Module.stringToUTF8(text, at, size);
    try {
      // Online, the page joins the host it came from.
      const port = Number(location.port || (location.protocol === 'https:' ? 443 : 80));
      status = await Module.ccall('zv_web_run', 'number', ['number', 'number', 'string', 'string', 'number'],
                                  [at, seconds, name, location.hostname, port], {async: true});
    } catch (e) {
      return fail(`The program failed: ${e}`);
    } finally {
      if (at) Module._free(at);
    }
    if (status < 0) return fail(Module.UTF8ToString(Module._zv_web_error()));
    if (nextRun !== null) return run(nextRun.text, nextRun.name);
    state = 'ended';
    drawFrame();
    showMessage(`The program ended (status ${status}). Reload the page to play again.`);
  }

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('blur', () => state === 'running' && Module._zv_web_blur());
  window.addEventListener('gamepaddisconnected', pollPads);
  // A hidden page's timers wake seldom: each wake then runs every tick due.
  const hiddenChanged = () => Module._zv_web_hidden && Module._zv_web_hidden(document.hidden ? 1 : 0);
  document.addEventListener('visibilitychange', hiddenChanged);
  buildTouchControls();
  // A touch counts for the browser once it lifts, a click as it goes down.
  for (const name of ['pointerdown', 'pointerup', 'touchend', 'click'])
    window.addEventListener(name, startSound, true);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screenshot);
  document.getElementById('save-log').addEventListener('click', saveLog);
  const picker = document.getElementById('log-file');
  document.getElementById('play-log').addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    if (picker.files.length > 0) playFile(picker.files[0]);
    picker.value = '';
  });
  window.addEventListener('dragover', (e) => {
    if (e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files')) e.preventDefault();
  });
  window.addEventListener('drop', (e) => {
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    playFile(e.dataTransfer.files[0]);
  });
  // A reload or closing the tab during a match asks first.
  window.addEventListener('beforeunload', (e) => {
    if (state === 'running' && Module._zv_web_stat(7) === 1) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  // Installable, and playable offline once loaded (not from a file: address).
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no offline copy: ${e}`));

  // The tests' and the benchmark's look inside.
  window.zorvanek = {
    state: () => state,
    status: () => status,
    message: () => (messageBox.hidden ? '' : messageBox.textContent),
    online: () => onlineLine,
    ticks: () => (state === 'loading' || state === 'failed' ? 0 : Module._zv_web_stat(0)),
    stat: (i) => Module._zv_web_stat(i),
    trace: () => Module.UTF8ToString(Module._zv_web_trace()),
    record: () => Module.UTF8ToString(Module._zv_web_record()),
    texels: () => ({width: texWidth, height: texHeight}),
    firstPictureMs: () => firstPictureMs,  // since the navigation started
    soundState: () => (audio === null ? 'none' : audio.failed ? 'failed' : audio.ac.state),
    soundLabel: () => soundLabel.textContent,
    volume: () => (audio && audio.gain ? audio.gain.gain.value : null),
    audio: () => (audio && audio.node ? {leadMs: audio.leadMs, frames: audio.frames, rate: audio.ac.sampleRate,
                                       baseLatency: audio.ac.baseLatency || 0, outputLatency: audio.ac.outputLatency || 0}
                                    : null),
  };

  return {
    start,
    // The connection to the host: who is there and the round trip.
    online: (text) => {
      onlineLine = text;
      onlineBox.textContent = text;
      onlineBox.hidden = false;
      document.title = `ZORVANEK: ${text}`;
    },
    print: (text) => {
      printedBox.textContent += `${text}\n`;
      printedBox.hidden = false;
      layout();
    },
    fault: (text) => showMessage(`The program failed: ${text}`, true),
  };
})();

var Module = {
  onRuntimeInitialized: () => zorvanekPage.start(),
  printErr: (text) => console.warn(text),
};
