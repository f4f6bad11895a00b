// `make web-check`: plays the browser build in Debian's headless chromium (through
// puppeteer-core) as a phone and as a tablet, with touch, and fails on anything wrong: a step
// that doesn't come, a console error or uncaught exception, a screenshot that is blank or the
// same as the step before. The screenshots stay in --shots; the figures (sizes, load time,
// frame work) are printed and written to --shots/summary.json.
//
// Usage: node web_check.mjs --site DIR --shots DIR --modules DIR [--ads sandbox|nofill|flaky|off]
//                         [--only phone|tablet|damaged|no-storage]
//   --modules: the folder whose node_modules holds puppeteer-core. CHROMIUM overrides
//   /usr/bin/chromium.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { serve } from './serve.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
const site = opt('--site');
const shotsDir = opt('--shots', 'shots');
const ads = opt('--ads', 'sandbox');
// --only phone|tablet|damaged|no-storage: one part (while working on it).
const only = opt('--only', '');
const part = (name) => !only || only === name;
const require = createRequire(path.resolve(opt('--modules', '.'), 'package.json'));
const puppeteer = require('puppeteer-core');

const DEVICES = [
  { name: 'phone', full: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
               'Chrome/120.0.0.0 Mobile Safari/537.36',
    viewport: { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true } },
  { name: 'tablet', full: false,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) ' +
               'Chrome/120.0.0.0 Safari/537.36',
    viewport: { width: 800, height: 1280, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
];
const STORE_PAGE = 'https://play.google.com/store/apps/details?id=com.zorvek.hexfuse';
const t0 = Date.now();
const stamp = () => ((Date.now() - t0) / 1000).toFixed(1).padStart(6);
const say = (text) => console.log(`${stamp()} ${text}`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class CheckFailed extends Error {}
function check(ok, what) {
  if (!ok) throw new CheckFailed(what);
}

// ---- Screenshots: decoded to tell a blank or unchanged picture -----------------------------
function decodePng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('ascii', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      check(body[8] === 8 && body[12] === 0 && (type === 2 || type === 6), 'an 8-bit PNG');
    } else if (kind === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], src = y * (stride + 1) + 1, dst = y * stride;
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[dst + x - bpp] : 0, b = y > 0 ? px[dst + x - stride] : 0;
      const c = x >= bpp && y > 0 ? px[dst + x - stride - bpp] : 0;
      let v = raw[src + x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[dst + x] = v & 255;
    }
  }
  return { width, height, bpp, px };
}

// Colours in a coarse grid of samples: a blank screen has one or two.
function colours(img) {
  const seen = new Set();
  for (let y = 0; y < img.height; y += 7)
    for (let x = 0; x < img.width; x += 7) {
      const i = (y * img.width + x) * img.bpp;
      seen.add(((img.px[i] >> 3) << 10) | ((img.px[i + 1] >> 3) << 5) | (img.px[i + 2] >> 3));
    }
  return seen.size;
}

function changedShare(a, b) {
  if (!a || a.width !== b.width || a.height !== b.height) return 1;
  let changed = 0, total = 0;
  for (let y = 0; y < a.height; y += 3)
    for (let x = 0; x < a.width; x += 3) {
      const i = (y * a.width + x) * a.bpp, j = (y * b.width + x) * b.bpp;
      ++total;
      if (Math.abs(a.px[i] - b.px[j]) + Math.abs(a.px[i + 1] - b.px[j + 1]) +
          Math.abs(a.px[i + 2] - b.px[j + 2]) > 24) ++changed;
    }
  return changed / total;
}

// ---- One device -------------------------------------------------------------------------
class Run {
  constructor(browser, device, origin) {
    this.browser = browser;
    this.device = device;
    this.origin = origin;
    this.shots = [];
    this.last = null;
    this.figures = {};
  }

  async open(context, query = '', { allowed = [], newDocument } = {}) {
    const page = await context.newPage();
    page.problems = [];
    page.allowed = allowed;
    page.seen = [];  // the errors that were allowed
    page.on('console', (m) => {
      if (m.type() !== 'error') return;
      const text = m.text();
      if (!page.allowed.some((re) => re.test(text))) page.problems.push(`console error: ${text}`);
      else page.seen.push(text);
    });
    page.on('pageerror', (e) => page.problems.push(`uncaught: ${e.message}`));
    page.on('requestfailed', (r) => {
      if (r.url().startsWith(this.origin)) page.problems.push(`request failed: ${r.url()}`);
    });
    if (newDocument) await page.evaluateOnNewDocument(newDocument);
    await page.emulate({ userAgent: this.device.userAgent, viewport: this.device.viewport });
    await page.goto(`${this.origin}/${query}`, { waitUntil: 'load' });
    return page;
  }

  problems(page) {
    check(page.problems.length === 0, page.problems.join('; '));
  }

  async state(page) {
    return page.evaluate(() => (window.Module && Module.hexfuse ? Module.hexfuse.state() : {}));
  }

  async waitFor(page, what, pred, ms = 20000) {
    const until = Date.now() + ms;
    let s = {};
    while (Date.now() < until) {
      this.problems(page);
      s = await this.state(page);
      if (s.scene && (await this.handleAd(page, s))) continue;
      const got = s.scene ? pred(s) : null;
      if (got) return got;
      await sleep(100);
    }
    const texts = (s.texts || []).map((t) => t.text).join('|');
    throw new CheckFailed(`${what}: not reached in ${ms / 1000} s (scene ${s.scene}, texts ${texts})`);
  }

  // A full-screen ad: waited out until it may be closed, then closed with its X.
  async handleAd(page, s) {
    if (!s.ads || !s.ads.full) return false;
    if (!this.adSeen) say(`${this.device.name}: a full-screen ad shows; closing it once it may be`);
    this.adSeen = (this.adSeen || 0) + 1;
    if (s.ads.closable) await this.tap(page, s.ads.close);
    await sleep(250);
    return true;
  }

  // Until the scene stands still for a while: `still`, nothing moves and everything shown is
  // drawn; `idle`, the page asks for no frames at all (what the scene may show next is drawn
  // ahead too), or `still` when the scene keeps something going; `drawn`, what is shown is
  // drawn (in play a hint moves for as long as a block waits).
  async settle(page, quietMs = 500, { mode = 'idle', ms = 60000 } = {}) {
    const until = Date.now() + ms, idleUntil = Date.now() + 8000;
    let since = -1, s = {}, frames = -1;
    while (Date.now() < until) {
      s = await this.state(page);
      if (s.scene && (await this.handleAd(page, s))) {
        since = -1;
        continue;
      }
      const n = await page.evaluate(() => Module.hexfuse.frames[1] + Module.hexfuse.frames[2]);
      const idle = n === frames;
      frames = n;
      const ok = mode === 'drawn' ? s.drawn
        : mode === 'idle' && Date.now() < idleUntil ? s.still && idle : s.still;
      if (!ok) since = -1;
      else if (since < 0) since = Date.now();
      else if (Date.now() - since >= quietMs) {
        const took = Date.now() - (until - ms);
        if (took > 10000) say(`${this.device.name}: ${s.scene} took ${(took / 1000).toFixed(1)} s to stand still`);
        return s;
      }
      await sleep(mode === 'idle' ? 150 : 50);
    }
    throw new CheckFailed(`the screen never stood still (scene ${s.scene})`);
  }

  async css(page, p) {
    const r = await page.evaluate(() => {
      const c = Module.canvas.getBoundingClientRect();
      return { left: c.left, top: c.top, sx: c.width / Module.canvas.width,
               sy: c.height / Module.canvas.height };
    });
    return { x: r.left + p.x * r.sx, y: r.top + p.y * r.sy };
  }
  async tap(page, p) {
    const c = await this.css(page, p);
    await page.touchscreen.tap(c.x, c.y);
  }
  async drag(page, from, to) {
    const a = await this.css(page, from), b = await this.css(page, to);
    await page.touchscreen.touchStart(a.x, a.y);
    for (let k = 1; k <= 8; ++k) {
      await sleep(16);
      await page.touchscreen.touchMove(a.x + ((b.x - a.x) * k) / 8, a.y + ((b.y - a.y) * k) / 8);
    }
    await page.touchscreen.touchEnd();
  }
  static text(s, t) {
    return (s.texts || []).find((x) => x.text === t);
  }
  static button(s, name) {
    return (s.buttons || []).find((x) => x.name === name);
  }

  async shot(page, name, { differs = true } = {}) {
    const file = path.join(shotsDir, `${this.device.name}-${String(this.shots.length + 1).padStart(2, '0')}-${name}.png`);
    const buf = await page.screenshot({ path: file });
    const img = decodePng(Buffer.from(buf));
    const n = colours(img);
    check(n > 12, `${file}: blank (${n} colours)`);
    if (differs && this.last) {
      const share = changedShare(this.last, img);
      check(share > 0.005, `${file}: the same picture as the step before (${(share * 100).toFixed(2)} % changed)`);
    }
    this.last = img;
    this.shots.push(file);
    say(`${this.device.name}: ${name} -> ${file}`);
  }

  // Drags the waiting block onto a free cell (one that merges, when there is one); resolves
  // once the next block waits or the play is over.
  async placeBlock(page) {
    const s = await this.waitFor(page, 'a waiting block', (x) =>
      x.game && (x.game.over || (x.game.block && x.game.cells && x.game.cells.length)) ? x : null);
    if (s.game.over) return s;
    const cells = s.game.cells;
    const cell = cells.find((c) => c.merges) || cells[Math.floor(cells.length / 2)];
    const frame = s.frame;
    await this.drag(page, s.game.block, cell);
    return this.waitFor(page, 'the block placed', (x) =>
      x.game && x.frame > frame && (x.game.over || (x.game.block && x.game.state === 1)) ? x : null);
  }

  frameWork(page) {
    return page.evaluate(() => Module.hexfuse.frameWork.slice());
  }

  async play(context) {
    const d = this.device.name;
    const page = await this.open(context, `?ads=${ads}`);
    const s0 = await this.waitFor(page, 'the menu', (s) =>
      s.scene === 'Menu' && Run.text(s, 'PLAY') ? s : null);
    this.figures.firstFrameMs = await page.evaluate(() => Math.round(Module.hexfuse.firstFrameAt));
    this.figures.canvas = s0.canvas;
    await this.settle(page);
    // Standing still, the page draws nothing once it has drawn ahead what the scene may show
    // next; it wakes only when something is due (with the ads on, their one-second counter),
    // at most four times a second as the desktop window does.
    const quietFrom = Date.now();
    const drawing = () => page.evaluate(() => Module.hexfuse.frames[1] + Module.hexfuse.frames[2]);
    for (let n = -1, since = Date.now(); Date.now() - since < 600;) {
      check(Date.now() - quietFrom < 30000, 'the menu at rest never stopped drawing');
      const m = await drawing();
      if (m !== n) {
        n = m;
        since = Date.now();
      }
      await sleep(50);
    }
    this.figures.menuQuietAfterMs = Date.now() - quietFrom;
    const before = await page.evaluate(() => Module.hexfuse.frames.slice());
    await sleep(2000);
    const after = await page.evaluate(() => Module.hexfuse.frames.slice());
    this.figures.idleIn2s = { wakes: after[0] - before[0], drawn: after[1] + after[2] - before[1] - before[2] };
    check(this.figures.idleIn2s.drawn === 0, `the menu at rest drew ${this.figures.idleIn2s.drawn} frames in 2 s`);
    check(this.figures.idleIn2s.wakes <= (ads === 'off' ? 1 : 10),
          `the menu at rest woke ${this.figures.idleIn2s.wakes} times in 2 s`);
    const canvas = await page.evaluate(() => ({ w: Module.canvas.width, h: Module.canvas.height,
                                                 dpr: devicePixelRatio, cssW: innerWidth, cssH: innerHeight }));
    check(Math.abs(canvas.w - canvas.cssW * canvas.dpr) <= 1 && Math.abs(canvas.h - canvas.cssH * canvas.dpr) <= 1,
          `the canvas is ${canvas.w}x${canvas.h}, not the viewport at its pixel ratio`);
    await this.shot(page, 'menu');

    if (this.device.full) {
      const audio = () => page.evaluate(() =>
        Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none');
      // Headless chromium lets sound start without a touch; a phone's browser does not: the
      // sound is stopped as a phone would have it, and the first tap must start it.
      await page.evaluate(() => Module.SDL2.audioContext.suspend());
      this.figures.audioBeforeTap = await audio();
      check(this.figures.audioBeforeTap === 'suspended', `sound is ${this.figures.audioBeforeTap} before any tap`);
      // The store page opens in a new tab; the game stays.
      let s = await this.state(page);
      const opened = new Promise((resolve) => {
        const onTarget = (t) => {
          if (t.type() !== 'page') return;
          this.browser.off('targetcreated', onTarget);
          resolve(t);
        };
        this.browser.on('targetcreated', onTarget);
      });
      await this.tap(page, Run.button(s, 'Rate'));
      const target = await Promise.race([opened, sleep(5000).then(() => null)]);
      check(target, 'Rate opened no new tab');
      check(target.url().startsWith(STORE_PAGE), `Rate opened ${target.url()}`);
      const opener = await target.page();
      if (opener) await opener.close();
      this.figures.audioAfterTap = await audio();
      check(this.figures.audioAfterTap === 'running',
            `sound is ${this.figures.audioAfterTap} after the first tap (was ${this.figures.audioBeforeTap})`);
      await this.settle(page);
      s = await this.state(page);
      check(s.scene === 'Menu', 'the game page left the menu after Rate');
      // Sound off: kept across the reload below.
      await this.tap(page, Run.button(s, 'Sound'));
      await this.waitFor(page, 'sound off', (x) => x.prefs && x.prefs.MUTE === 1);
      await this.settle(page);
    }

    let s = await this.state(page);
    await this.tap(page, Run.text(s, 'PLAY'));
    await this.waitFor(page, 'the level map', (x) => x.scene === 'Levels' && Run.text(x, '1') ? x : null);
    await this.settle(page, 500, { mode: 'still' });
    await this.shot(page, 'map');
    {
      const m = await this.state(page);
      if (m.loadingUpFrames) this.figures.mapEntry = { loadingUpMs: m.loadingUpMs, frames: m.loadingUpFrames };
    }
    s = await this.state(page);
    await this.tap(page, Run.text(s, '1'));
    s = await this.waitFor(page, 'the pre-play panel', (x) =>
      Run.text(x, 'Level 1') && Run.text(x, 'PLAY') ? x : null);
    await this.settle(page, 500, { mode: 'still' });
    await this.tap(page, Run.text(s, 'PLAY'));
    await this.waitFor(page, 'the first block of level 1', (x) =>
      x.scene === 'Game' && x.game && x.game.block ? x : null);
    await this.settle(page, 400, { mode: 'drawn' });
    await this.shot(page, 'level');

    const workFrom = (await this.frameWork(page)).length;
    let placed = 0;
    for (; placed < 40; ++placed) {
      s = await this.placeBlock(page);
      if (s.game.score > 0 || s.game.over) break;
    }
    check(s.game.score > 0, `no score after ${placed + 1} blocks`);
    say(`${d}: score ${s.game.score} after ${placed + 1} blocks`);
    await this.settle(page, 400, { mode: 'drawn' });
    await this.shot(page, 'play');
    if (!this.device.full) {
      this.figures.playWork = (await this.frameWork(page)).slice(workFrom);
      // Turned to landscape: the canvas follows, at the pixel ratio, and the play goes on.
      const v = this.device.viewport;
      await page.setViewport({ ...v, width: v.height, height: v.width });
      await this.waitFor(page, 'the canvas in landscape', (x) =>
        x.canvas && Math.abs(x.canvas.w - v.height * v.deviceScaleFactor) <= 1 &&
        Math.abs(x.canvas.h - v.width * v.deviceScaleFactor) <= 1 && x.game ? x : null);
      await this.settle(page, 400, { mode: 'drawn' });
      await this.shot(page, 'landscape');
      this.problems(page);
      await page.close();
      return;
    }

    // The back button pauses, and back again resumes.
    await page.evaluate(() => history.back());
    await this.waitFor(page, 'the pause panel', (x) => x.game && x.game.state === 3 && Run.text(x, 'PAUSED'));
    await this.settle(page);  // a key waits for no panel: it is dropped while one moves
    await this.shot(page, 'paused');
    await page.evaluate(() => history.back());
    await this.waitFor(page, 'play again', (x) => x.game && x.game.state === 1 && x.game.block);

    for (let i = 0; i < 120 && !s.game.over; ++i) s = await this.placeBlock(page);
    check(s.game.over, 'the play did not end');
    s = await this.waitFor(page, 'the game-over panel', (x) => Run.text(x, 'GAME OVER') ? x : null);
    await this.settle(page);
    await this.shot(page, 'game-over');
    this.figures.playWork = (await this.frameWork(page)).slice(workFrom);
    const score = String(s.game.score);
    check(s.prefs['SCORE_1'] === score, `the best score stored is ${s.prefs['SCORE_1']}, not ${score}`);
    say(`${d}: game over, score ${score}`);

    // Kept across a reload.
    await page.reload({ waitUntil: 'load' });
    s = await this.waitFor(page, 'the menu after a reload', (x) => x.scene === 'Menu' && Run.text(x, 'PLAY') ? x : null);
    check(s.prefs['SCORE_1'] === score, `after a reload the best score is ${s.prefs['SCORE_1']}, not ${score}`);
    check(s.prefs.MUTE === 1, 'after a reload the sound is on again');
    await this.settle(page);
    await this.shot(page, 'reloaded');
    await this.tap(page, Run.text(s, 'PLAY'));
    await this.waitFor(page, 'the map after the reload', (x) => x.scene === 'Levels' && Run.text(x, '1') ? x : null);
    await this.settle(page, 500, { mode: 'still' });
    await this.shot(page, 'reloaded-map');

    // Offline, from the service worker.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await this.waitFor(page, 'the service worker in control',
      () => true, 100).catch(() => {});
    const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
    check(controlled, 'no service worker controls the page');
    // Installable: the browser finds nothing missing (a context of its own counts as
    // incognito, where nothing installs).
    const cdp = await page.createCDPSession();
    const { installabilityErrors: why } = await cdp.send('Page.getInstallabilityErrors');
    const missing = why.filter((e) => e.errorId !== 'in-incognito').map((e) => e.errorId);
    this.figures.installability = why.map((e) => e.errorId);
    check(missing.length === 0, `not installable: ${missing.join(', ')}`);
    await cdp.detach();
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    s = await this.waitFor(page, 'the menu offline', (x) => x.scene === 'Menu' && Run.text(x, 'PLAY') ? x : null);
    check(s.prefs['SCORE_1'] === score, 'offline, the progress is not there');
    await this.settle(page);
    await this.shot(page, 'offline');
    await page.setOfflineMode(false);

    // A second tab plays but does not save, and says so.
    const second = await this.open(context, `?ads=${ads}`, { allowed: [/Another instance of the game/] });
    s = await this.waitFor(second, 'the menu in a second tab', (x) => x.scene === 'Menu' && Run.text(x, 'PLAY') ? x : null);
    check(s.saves === false, 'the second tab saves progress');
    const note = await second.evaluate(() => !document.getElementById('note').hidden && document.getElementById('note').textContent);
    check(note && /another tab/.test(note), `the second tab says "${note}"`);
    await this.settle(second, 300, { mode: 'still' });  // while the note shows
    await this.shot(second, 'second-tab');
    this.problems(second);
    await second.close();
    this.problems(page);
    await page.close();
  }

  // A stored file damaged in IndexedDB: set aside as on the desktop (an error in the log
  // says where), the game starts from defaults and saves again.
  async damagedFile() {
    const context = await this.browser.createBrowserContext();
    let page = await this.open(context, `?ads=${ads}`);
    let s = await this.waitFor(page, 'the menu', (x) => x.scene === 'Menu' && Run.button(x, 'Sound') ? x : null);
    await this.settle(page, 300, { mode: 'still' });
    await this.tap(page, Run.button(s, 'Sound'));
    await this.waitFor(page, 'sound off', (x) => x.prefs && x.prefs.MUTE === 1);
    await page.waitForFunction(() => Module.hexfuse.saves > 0, { timeout: 10000 });
    await page.close();  // it writes through as it goes
    // Damaged from a page of the same site that doesn't run the game.
    page = await context.newPage();
    await page.goto(`${this.origin}/manifest.webmanifest`);
    const damaged = await page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('/hexfuse-data');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction(['FILE_DATA'], 'readwrite');
        const store = tx.objectStore('FILE_DATA');
        const key = '/hexfuse-data/prefs.json';
        const get = store.get(key);
        get.onsuccess = () => {
          const entry = get.result;
          if (!entry) { resolve(false); return; }
          entry.contents = new TextEncoder().encode('{"format":1,"values":{"MUTE":1');  // cut short
          entry.timestamp = new Date();
          store.put(entry, key);
        };
        tx.oncomplete = () => { open.result.close(); resolve(true); };
        tx.onerror = () => reject(tx.error);
      };
    }));
    check(damaged, 'no saved progress in IndexedDB to damage');
    await page.close();
    page = await this.open(context, `?ads=${ads}`, { allowed: [/is damaged and can't be read.*moved to/] });
    s = await this.waitFor(page, 'the menu after damage', (x) => x.scene === 'Menu' && Run.text(x, 'PLAY') ? x : null);
    check(s.saves === true && s.prefs.MUTE !== 1, `after damage: saves ${s.saves}, MUTE ${s.prefs.MUTE}`);
    check(page.seen.some((t) => /is damaged/.test(t)), 'the damage was not told in the log');
    await this.settle(page, 300, { mode: 'still' });
    s = await this.waitFor(page, 'the sound button', (x) => Run.button(x, 'Sound') ? x : null);
    await this.tap(page, Run.button(s, 'Sound'));
    await this.waitFor(page, 'sound off again', (x) => x.prefs && x.prefs.MUTE === 1);
    await page.waitForFunction(() => Module.hexfuse.saves > 0, { timeout: 10000 });
    // The set-aside copy reaches IndexedDB with the next save.
    const kept = await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('/hexfuse-data');
      open.onsuccess = () => {
        const req = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
        req.onsuccess = () => resolve(req.result.filter((k) => /prefs\.json\.damaged-/.test(k)));
      };
    }));
    check(kept.length === 1, `the damaged file was not kept aside (${JSON.stringify(kept)})`);
    say(`${this.device.name}: a damaged save was set aside as ${kept[0]}`);
    this.problems(page);
    await context.close();
  }

  // Where the browser keeps no storage: said once, and the game plays.
  async noStorage() {
    const context = await this.browser.createBrowserContext();
    const page = await this.open(context, `?ads=${ads}`, {
      newDocument: () => {
        Object.defineProperty(window, 'indexedDB', {
          get() { throw new DOMException('The user denied permission to access the database.', 'SecurityError'); },
        });
      },
    });
    const s = await this.waitFor(page, 'the menu without storage', (x) => x.scene === 'Menu' && Run.text(x, 'PLAY') ? x : null);
    const note = await page.evaluate(() => !document.getElementById('note').hidden && document.getElementById('note').textContent);
    check(note && /no storage/.test(note), `without storage the page says "${note}"`);
    await this.settle(page, 300, { mode: 'still' });  // while the note shows
    this.last = null;
    await this.shot(page, 'no-storage');
    await this.tap(page, Run.text(s, 'PLAY'));
    await this.waitFor(page, 'the map without storage', (x) => x.scene === 'Levels' && Run.text(x, '1') ? x : null);
    this.problems(page);
    await context.close();
  }
}

function stats(ms) {
  const a = ms.slice().sort((x, y) => x - y);
  const at = (q) => a[Math.min(a.length - 1, Math.floor(q * a.length))];
  return { frames: a.length, median: +at(0.5).toFixed(2), p99: +at(0.99).toFixed(2),
           max: +a[a.length - 1].toFixed(2), over16_7: a.filter((x) => x > 16.7).length };
}

function sizes() {
  const out = {};
  let total = 0;
  for (const f of fs.readdirSync(site, { recursive: true })) {
    const p = path.join(site, f);
    if (!fs.statSync(p).isFile()) continue;
    const gz = zlib.gzipSync(fs.readFileSync(p), { level: 9 }).length;
    out[f] = { bytes: fs.statSync(p).size, gzipped: gz };
    total += gz;
  }
  return { files: out, totalGzipped: total };
}

fs.mkdirSync(shotsDir, { recursive: true });
for (const f of fs.readdirSync(shotsDir)) if (f.endsWith('.png')) fs.rmSync(path.join(shotsDir, f));
const server = await serve(site, { port: 0 });
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  protocolTimeout: 60000,
  // A phone's rule: no sound before the first touch.
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--disable-dev-shm-usage', '--autoplay-policy=user-gesture-required'],
});
const summary = { ads, devices: {} };
let failed = null;
try {
  const size = sizes();
  summary.sizes = size;
  check(size.totalGzipped <= 1.5 * 1024 * 1024, `the download is ${size.totalGzipped} bytes gzipped`);
  for (const device of DEVICES) {
    say(`${device.name}: ${device.viewport.width}x${device.viewport.height} at ${device.viewport.deviceScaleFactor}, ads ${ads}`);
    const run = new Run(browser, device, origin);
    if (part(device.name)) {
      const context = await browser.createBrowserContext();
      await run.play(context);
      await context.close();
    }
    if (device.full) {
      if (part('damaged')) await run.damagedFile();
      if (part('no-storage')) await run.noStorage();
    }
    const work = run.figures.playWork || [];
    run.figures.frameWork = work.length ? stats(work) : null;
    delete run.figures.playWork;
    summary.devices[device.name] = { ...run.figures, shots: run.shots };
  }
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  server.close();
}
fs.writeFileSync(path.join(shotsDir, 'summary.json'), JSON.stringify(summary, null, 2) + '\n');
if (summary.sizes) say(`download: ${summary.sizes.totalGzipped} bytes gzipped`);
for (const [name, f] of Object.entries(summary.devices)) {
  const w = f.frameWork;
  if (!f.idleIn2s) continue;
  say(`${name}: first frame ${f.firstFrameMs} ms after navigation start; menu at rest: ${f.idleIn2s.drawn} frames drawn, ${f.idleIn2s.wakes} wake-ups in 2 s` +
      (w ? `; frame work median ${w.median} ms, p99 ${w.p99} ms, max ${w.max} ms over ${w.frames} frames (${w.over16_7} over 16.7 ms)` : '') +
      (f.mapEntry ? `; the map's loading window stood ${f.mapEntry.loadingUpMs} ms (${f.mapEntry.frames} frames)` : ''));
}
if (failed) {
  console.error(`web-check FAILED: ${failed.message}`);
  if (!(failed instanceof CheckFailed)) console.error(failed.stack);
  process.exit(1);
}
say(`web-check passed (ads ${ads}); screenshots in ${shotsDir}`);
