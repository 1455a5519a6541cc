// End-to-end test of the browser page: serves build-web/ on 127.0.0.1, opens the page in
// Chromium through Playwright and plays a match on it, reading the screen through
// screenshots and the tone through the WebAudio oscillators the page starts.
//
//   FD_WEB_DIR  the folder with forestduel.html (default: build-web beside tests/)
//   CHROMIUM    the browser to drive (default: chromium on PATH)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, webDir } from './browser.mjs';

const shotDir = process.env.FD_WEB_SHOTS || '';

// The standard palette, as [r, g, b].
const BLACK = [0, 0, 0];
const BLUE = [0, 0, 0xaa];
const GREEN = [0, 0xaa, 0];
const RED = [0xaa, 0, 0];
const GREY = [0xaa, 0xaa, 0xaa];
const YELLOW = [0xff, 0xff, 0x55];
const WHITE = [0xff, 0xff, 0xff];
const LIGHT_RED = [0xff, 0x55, 0x55];
const LIGHT_MAGENTA = [0xff, 0x55, 0xff];

// ---- Screenshots: a PNG decoder for Chromium's 8-bit RGB(A) output.

function decodePng(buf) {
  assert.equal(buf.readUInt32BE(0), 0x89504e47, 'screenshot is a PNG');
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, '8-bit PNG');
      assert.equal(data[12], 0, 'not interlaced');
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.ok(channels, `PNG colour type ${data[9]}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  const prev = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = src[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 0xff;
    }
    for (let x = 0; x < width; x++) {
      line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    }
    line.copy(prev);
  }
  return { width, height, data: out };
}

function close(rgb, want, tolerance = 40) {
  return rgb.every((v, i) => Math.abs(v - want[i]) <= tolerance);
}

// What the page shows: the screenshot, with the 640 x 200 picture's place in it.
class Shot {
  constructor(image, box) {
    this.image = image;
    this.box = box;
  }

  at(px, py) {
    const x = Math.min(this.image.width - 1, Math.max(0, Math.floor(px)));
    const y = Math.min(this.image.height - 1, Math.max(0, Math.floor(py)));
    const i = (y * this.image.width + x) * 3;
    return [this.image.data[i], this.image.data[i + 1], this.image.data[i + 2]];
  }

  // The colour shown for the middle of the picture's pixel (x, y).
  pixel(x, y) {
    const b = this.box;
    return this.at(b.x + ((x + 0.5) * b.width) / 640, b.y + ((y + 0.5) * b.height) / 200);
  }

  // Whether any screen pixel within the picture's pixels (x1, y1)..(x2, y2) shows `want`.
  anyIn(x1, y1, x2, y2, want) {
    const b = this.box;
    for (
      let y = Math.floor(b.y + (y1 * b.height) / 200);
      y < b.y + ((y2 + 1) * b.height) / 200;
      y++
    ) {
      for (
        let x = Math.floor(b.x + (x1 * b.width) / 640);
        x < b.x + ((x2 + 1) * b.width) / 640;
        x++
      ) {
        if (close(this.at(x, y), want)) return true;
      }
    }
    return false;
  }

  // How many of the picture's pixels (x1, y1)..(x2, y2) show another colour in `other`.
  differingIn(other, x1, y1, x2, y2) {
    let differing = 0;
    for (let y = y1; y <= y2; y++) {
      for (let x = x1; x <= x2; x++) {
        if (!close(this.pixel(x, y), other.pixel(x, y))) differing++;
      }
    }
    return differing;
  }

  // Screen pixels of the picture's text row (1..25) that are not black.
  litInRow(row) {
    const b = this.box;
    let lit = 0;
    for (
      let y = Math.ceil(b.y + ((row - 1) * 8 * b.height) / 200);
      y < b.y + (row * 8 * b.height) / 200 - 1;
      y++
    ) {
      for (let x = Math.ceil(b.x); x < b.x + b.width - 1; x++) {
        if (!close(this.at(x, y), BLACK, 24)) lit++;
      }
    }
    return lit;
  }

  // Screen pixels outside the picture that are not black.
  litOutside() {
    const b = this.box;
    let lit = 0;
    for (let y = 0; y < this.image.height; y++) {
      for (let x = 0; x < this.image.width; x++) {
        const inside = x >= b.x - 1 && x <= b.x + b.width && y >= b.y - 1 && y <= b.y + b.height;
        if (!inside && !close(this.at(x, y), BLACK, 8)) lit++;
      }
    }
    return lit;
  }
}

// The lit pixels of the picture's (x1, y1)..(x2, y2) that the screen lost: `rgba` is the
// game's own 640 x 200 picture, four bytes a pixel. A pixel shows when some screen pixel its
// square covers, even in part, is lit to at least a third of its brightness. Scaling that
// drops a row or column of the picture leaves its lone pixels (a map dot, a letter's thin
// stroke) with no such screen pixel.
function lostPixels(shot, rgba, x1, y1, x2, y2) {
  const b = shot.box;
  const lost = [];
  for (let y = y1; y <= y2; y++) {
    for (let x = x1; x <= x2; x++) {
      const i = (y * 640 + x) * 4;
      const bright = Math.max(rgba[i], rgba[i + 1], rgba[i + 2]);
      if (bright < 40) continue;
      let seen = false;
      const top = Math.floor(b.y + (y * b.height) / 200);
      const bottom = Math.ceil(b.y + ((y + 1) * b.height) / 200);
      const left = Math.floor(b.x + (x * b.width) / 640);
      const right = Math.ceil(b.x + ((x + 1) * b.width) / 640);
      for (let sy = top; sy < bottom && !seen; sy++) {
        for (let sx = left; sx < right && !seen; sx++) {
          seen = Math.max(...shot.at(sx, sy)) >= bright / 3;
        }
      }
      if (!seen) lost.push([x, y]);
    }
  }
  return lost;
}

// How many pixels of the picture's (x1, y1)..(x2, y2) in `rgba` are exactly `want`.
function countIn(rgba, x1, y1, x2, y2, want) {
  let n = 0;
  for (let y = y1; y <= y2; y++) {
    for (let x = x1; x <= x2; x++) {
      const i = (y * 640 + x) * 4;
      if (rgba[i] === want[0] && rgba[i + 1] === want[1] && rgba[i + 2] === want[2]) n++;
    }
  }
  return n;
}

// Whether two boxes share no pixel.
function apart(a, b) {
  return (
    a.x >= b.x + b.width || a.y >= b.y + b.height || a.x + a.width <= b.x || a.y + a.height <= b.y
  );
}

// ---- The hook, installed before the page loads: records every oscillator the page
// starts, whether the page kept each key press from the browser, and counts the pictures
// drawn into the canvas and the animation frames asked for.
function pageHooks() {
  window.__fdOscillators = [];
  window.__fdGains = [];
  window.__fdKeys = [];
  window.__fdDraws = { pictures: 0, frames: 0 };
  window.__fdPicture = null;
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (data) {
    window.__fdDraws.pictures++;
    window.__fdPicture = data.data.slice();
    return putImageData.apply(this, arguments);
  };
  const requestFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function () {
    window.__fdDraws.frames++;
    return requestFrame.apply(this, arguments);
  };
  const Context = window.AudioContext || window.webkitAudioContext;
  if (Context) {
    const createGain = Context.prototype.createGain;
    Context.prototype.createGain = function () {
      const node = createGain.call(this);
      const steps = [];
      window.__fdGains.push(steps);
      for (const name of ['setValueAtTime', 'linearRampToValueAtTime']) {
        const f = node.gain[name];
        node.gain[name] = function (value, time) {
          steps.push({ value, time });
          return f.apply(this, arguments);
        };
      }
      return node;
    };
    const create = Context.prototype.createOscillator;
    Context.prototype.createOscillator = function () {
      const osc = create.call(this);
      const record = { type: '', hz: 0, start: -1, stop: -1 };
      const start = osc.start;
      const stop = osc.stop;
      osc.start = function (when) {
        record.type = osc.type;
        record.hz = osc.frequency.value;
        record.start = when === undefined ? this.context.currentTime : when;
        window.__fdOscillators.push(record);
        return start.apply(this, arguments);
      };
      osc.stop = function (when) {
        record.stop = when === undefined ? this.context.currentTime : when;
        return stop.apply(this, arguments);
      };
      return osc;
    };
  }
  window.addEventListener(
    'keydown',
    (e) => setTimeout(() => window.__fdKeys.push({ code: e.code, prevented: e.defaultPrevented })),
    true,
  );
}

// ---- The test.

test('the page plays a match in Chromium', { timeout: 240_000 }, async (t) => {
  for (const f of ['forestduel.html', 'forestduel.js', 'forestduel.wasm']) {
    assert.ok(fs.existsSync(path.join(webDir, f)), `${f} in ${webDir} (run scripts/web)`);
  }
  const requests = [];
  const server = await serve(webDir, requests);
  const browser = await launch({ width: 1000, height: 700 });
  const { context, page } = browser;
  t.after(async () => {
    await browser.close();
    server.close();
  });
  await context.addInitScript(pageHooks);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));

  let shots = 0;
  // The screenshot is in device pixels, the boxes in CSS pixels.
  async function look(name, on = page) {
    const box = await on.locator('#screen').boundingBox();
    const ratio = await on.evaluate(() => window.devicePixelRatio);
    const png = await on.screenshot();
    if (shotDir)
      fs.writeFileSync(path.join(shotDir, `${String(++shots).padStart(2, '0')}-${name}.png`), png);
    const scaled = {
      x: box.x * ratio,
      y: box.y * ratio,
      width: box.width * ratio,
      height: box.height * ratio,
    };
    return new Shot(decodePng(png), scaled);
  }
  // The game's last picture (640 x 200 RGBA) with the screen showing it, taken while the
  // picture stays the same.
  async function lookWithPicture(name, on = page) {
    for (;;) {
      const before = await on.evaluate(() => window.__fdDraws.pictures);
      const shot = await look(name, on);
      const rgba = await on.evaluate(() => Array.from(window.__fdPicture));
      if ((await on.evaluate(() => window.__fdDraws.pictures)) === before) return { shot, rgba };
    }
  }
  // Both map dots and every lit pixel of the map box and the status line are in sight.
  function checkEveryPixel(shot, rgba, where) {
    assert.ok(countIn(rgba, 0, 76, 99, 124, LIGHT_RED) >= 1, `player 1's dot drawn (${where})`);
    assert.ok(countIn(rgba, 0, 76, 99, 124, LIGHT_MAGENTA) >= 1, `player 2's dot drawn (${where})`);
    assert.deepEqual(lostPixels(shot, rgba, 0, 76, 99, 124), [], `the map box intact (${where})`);
    const status = lostPixels(shot, rgba, 0, 95, 639, 105);
    assert.deepEqual(status, [], `the status line intact (${where})`);
  }
  // Waits until the page's title matches `pattern`, or fails after 10 s.
  async function titled(pattern) {
    const end = Date.now() + 10_000;
    while (!pattern.test(await page.title())) {
      if (Date.now() > end) assert.fail(`the title ${await page.title()} is not ${pattern}`);
      await page.waitForTimeout(100);
    }
  }
  // Looks until `ok` holds for the screen, or fails after `ms`.
  async function until(name, ok, ms = 10_000, on = page) {
    const end = Date.now() + ms;
    let shot;
    for (;;) {
      shot = await look(name, on);
      if (ok(shot)) return shot;
      if (Date.now() > end) assert.fail(`the page never showed ${name}`);
      await on.waitForTimeout(100);
    }
  }
  const oscillators = () => page.evaluate(() => window.__fdOscillators.slice());
  const draws = () => page.evaluate(() => ({ ...window.__fdDraws }));
  async function press(key, times = 1, gap = 60) {
    for (let i = 0; i < times; i++) {
      await page.keyboard.press(key);
      await page.waitForTimeout(gap);
    }
  }
  // The picture is 4:3 and as large as the window allows beside the control bar, centred,
  // with black all round; the bar (caption and buttons) lies in the border, off the picture.
  async function checkPlacement(shot, viewport, alone = true) {
    const b = await page.locator('#screen').boundingBox();
    const bar = await page.locator('#bar').boundingBox();
    assert.ok(apart(bar, b), `the bar ${JSON.stringify(bar)} off the picture ${JSON.stringify(b)}`);
    assert.ok(
      bar.x >= 0 && bar.y >= 0 && bar.x + bar.width <= viewport.width + 1 &&
        bar.y + bar.height <= viewport.height + 1,
      `the bar inside the window: ${JSON.stringify(bar)}`,
    );
    // A bar below the picture takes its height from the room; one beside it takes none.
    const below = bar.y >= b.y + b.height - 1;
    const room = viewport.height - (below ? bar.height : 0);
    assert.ok(
      Math.abs(b.width / b.height - 4 / 3) < 0.01,
      `4:3 picture, got ${b.width} x ${b.height}`,
    );
    assert.ok(
      Math.abs(b.width - viewport.width) <= 1 || Math.abs(b.height - room) <= 1,
      `the picture fills the window one way: ${JSON.stringify(b)} in ${JSON.stringify(viewport)}`,
    );
    assert.ok(
      b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height,
      `the picture lies inside the window: ${JSON.stringify(b)}`,
    );
    assert.ok(Math.abs(b.x - (viewport.width - b.width) / 2) <= 1, 'centred across');
    assert.ok(Math.abs(b.y - (room - b.height) / 2) <= 1, 'centred down');
    if (alone) assert.equal(shot.litOutside(), 0, 'nothing but black around the picture');
  }

  // Each step plays on from the one before; once one fails, the rest are skipped.
  let failed = false;
  async function step(name, fn) {
    await t.test(name, { skip: failed ? 'an earlier step failed' : false }, async () => {
      try {
        await fn();
      } catch (e) {
        failed = true;
        throw e;
      }
    });
  }
  const isMatch = (s) =>
    close(s.pixel(320, 95), WHITE) &&
    close(s.pixel(50, 75), WHITE) &&
    s.anyIn(100, 0, 639, 94, BLUE);
  const isEnd = (s) =>
    [
      [600, 150],
      [320, 190],
      [20, 100],
      [500, 40],
    ].every(([x, y]) => close(s.pixel(x, y), RED));
  let fired = 0;

  await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html`);
  assert.equal(await page.title(), 'Forest Duel');

  await step('the briefing', async () => {
    // The briefing: the weapon table in light grey on the text screen, the prompt on row 13,
    // and the fullscreen button in the corner until the first key.
    const briefing = await until('briefing', (s) => s.litInRow(1) > 100 && s.litInRow(13) > 20);
    for (const row of [1, 3, 12, 13]) assert.ok(briefing.litInRow(row) > 20, `text on row ${row}`);
    for (const row of [2, 14, 18, 22]) assert.equal(briefing.litInRow(row), 0, `row ${row} blank`);
    assert.ok(briefing.anyIn(0, 0, 31, 7, GREY), 'light grey text');
    await checkPlacement(briefing, { width: 1000, height: 700 }, false);
    assert.ok(await page.locator('#fullscreen').isVisible(), 'a fullscreen button');
    assert.equal((await oscillators()).length, 0, 'silent before any shot');
  });

  await step('the cursor blinks without redrawing the picture', async () => {
    // The cursor after "Player 1:" (row 13, column 10): the cell's lowest pixel row goes
    // light grey and black in turn, while the canvas is drawn no more.
    const before = await draws();
    await until('cursor on', (s) => close(s.pixel(76, 103), GREY));
    await until('cursor off', (s) => close(s.pixel(76, 103), BLACK));
    await until('cursor on again', (s) => close(s.pixel(76, 103), GREY));
    const cell = await look('cursor cell');
    assert.ok(close(cell.pixel(76, 101), BLACK), 'only the two lowest rows of the cell');
    assert.ok(close(cell.pixel(84, 103), BLACK), 'one cell wide');
    assert.deepEqual(await draws(), before, 'no picture drawn for the blinks');
  });

  await step('Enter starts the match at 4:3', async () => {
    // Enter starts the match: both forest views, the map box and the status strip.
    await press('Enter');
    const match = await until('match', isMatch);
    assert.ok(match.anyIn(620, 96, 639, 104, BLACK), 'the status strip runs to the right edge');
    assert.ok(
      close(match.pixel(639, 100), WHITE) || match.anyIn(638, 99, 639, 101, WHITE),
      "the strip's right edge on the picture's last column",
    );
    assert.ok(match.anyIn(100, 106, 639, 199, BLUE), 'the bottom view has its sky');
    await checkPlacement(match, { width: 1000, height: 700 });
    assert.ok(!(await page.locator('#fullscreen').isVisible()), 'the button hides during play');
  });

  await step('an idle match draws nothing', async () => {
    // The game repaints the same picture every frame; the page is handed none of them.
    const before = await draws();
    await page.waitForTimeout(1000);
    assert.deepEqual(await draws(), before, 'no picture and no animation frame in 1 s');
  });

  await step("keys move player 1's crosshair", async () => {
    // Player 1's crosshair: a white ring round (320, 35), its top at y 31. "z" moves it 50
    // pixels left and leaves a green ring where it stood; Shift+Z moves it the same way.
    await until('crosshair at 320', (s) => close(s.pixel(320, 31), WHITE));
    await press('z');
    await until(
      'crosshair at 270',
      (s) => close(s.pixel(270, 31), WHITE) && close(s.pixel(320, 31), GREEN),
    );
    await press('Shift+KeyZ');
    await until(
      'crosshair at 220',
      (s) => close(s.pixel(220, 31), WHITE) && close(s.pixel(270, 31), GREEN),
    );
    await press('c', 2);
    await until('crosshair back at 320', (s) => close(s.pixel(320, 31), WHITE));
  });

  await step('Pause holds the match until the next key, which goes no further', async () => {
    await press('Pause');
    assert.equal(await page.title(), 'Forest Duel - Paused');
    await page.waitForTimeout(300);
    await press('Pause');
    await press('Shift');
    assert.equal(await page.title(), 'Forest Duel - Paused', 'Pause and Shift leave it held');
    // "z" ends the hold and does not move the crosshair; the next "z" does.
    await press('z');
    assert.equal(await page.title(), 'Forest Duel');
    await page.waitForTimeout(400);
    const held = await look('after the hold');
    assert.ok(close(held.pixel(320, 31), WHITE), 'the key that resumed moved nothing');
    await press('z');
    await until('crosshair at 270 after the hold', (s) => close(s.pixel(270, 31), WHITE));
    await press('c');
    await until('crosshair back at 320', (s) => close(s.pixel(320, 31), WHITE));
  });

  await step('a keypad key with Num Lock off says so in the caption', async () => {
    // The headless browser reports Num Lock off: the keypad's 8 is an arrow key, which the
    // game ignores, and the caption says why for a few seconds.
    await press('Numpad8');
    assert.match(await page.title(), /Num Lock is off/);
    const end = Date.now() + 8000;
    while ((await page.title()) !== 'Forest Duel') {
      assert.ok(Date.now() < end, 'the caption goes back');
      await page.waitForTimeout(200);
    }
  });

  await step('the page keeps the game keys', async () => {
    // The page keeps the game's keys from the browser, and leaves it its function keys.
    await press('Space');
    await press('ArrowDown');
    await press('F2');
    const kept = Object.fromEntries(
      (await page.evaluate(() => window.__fdKeys)).map((k) => [k.code, k.prevented]),
    );
    for (const code of ['KeyZ', 'KeyC', 'Space', 'ArrowDown'])
      assert.equal(kept[code], true, `${code} kept`);
    assert.equal(kept.F2, false, 'F2 left to the browser');
  });

  await step('the picture follows the window', async () => {
    // Another window shape: the picture follows, still 4:3 and centred.
    const tall = { width: 700, height: 900 };
    await page.setViewportSize(tall);
    const shot = await until('tall window', (s) => s.box.width === 700 && isMatch(s));
    await checkPlacement(shot, tall);
    await page.setViewportSize({ width: 1000, height: 700 });
  });

  await step('a small window loses no pixel of the picture', async () => {
    // At 700 x 400 the picture is 533 pixels wide: it is stepped down smoothly, so both map
    // dots and every stroke of the status line still show, and the bar sits beside it.
    const small = { width: 700, height: 400 };
    await page.setViewportSize(small);
    await until('small window', (s) => s.box.width < 640 && isMatch(s));
    const { shot, rgba } = await lookWithPicture('small window');
    await checkPlacement(shot, small);
    checkEveryPixel(shot, rgba, '700 x 400');
    await page.setViewportSize({ width: 1000, height: 700 });
    await until('back to 1000 x 700', (s) => s.box.width > 800 && isMatch(s));
  });

  await step('the key help opens from the caption and closes at a key', async () => {
    await page.mouse.move(500, 300);
    await page.mouse.move(510, 310);
    assert.ok(await page.locator('#keys').isVisible(), 'the caption shows on a mouse move');
    await page.locator('#keys').click();
    const text = await page.locator('#help').innerText();
    assert.match(text, /Reload/);
    assert.match(text, /above/, 'it says where to aim at a far figure');
    assert.ok(await page.locator('#help').isVisible(), 'the help is open');
    await press('z');
    assert.ok(!(await page.locator('#help').isVisible()), 'a key closes it');
    await page.waitForTimeout(300);
    const after = await look('help closed');
    assert.ok(close(after.pixel(320, 31), WHITE), 'the key that closed it moved nothing');
    assert.ok(isMatch(after), 'the match shows again');
  });

  await step('the players meet', async () => {
    // Player 2 walks up in travel mode ("7", then "8" forty times) into player 1's cell:
    // both views show the near figure, red body and yellow head.
    await press('7');
    await press('8', 40, 80);
    const meeting = await until(
      'near figures',
      (s) => close(s.pixel(380, 85), RED) && close(s.pixel(350, 130), YELLOW, 60),
      8_000,
    );
    assert.ok(close(meeting.pixel(380, 190), RED), "the near figure's body in the bottom view");
  });

  await step('a match played to the end screen', async () => {
    // Player 1 shoots with the backquote key, reloading after each magazine, until player 2
    // falls: the end screen is red all over, its text white.
    let end = null;
    for (let magazine = 0; magazine < 8 && !end; magazine++) {
      for (let shot = 0; shot < 7 && !end; shot++) {
        await press('Backquote', 1, 260);
        fired++;
        const s = await look('shooting');
        if (isEnd(s)) end = s;
      }
      if (!end) {
        await press('r', 1, 2300);
      }
    }
    assert.ok(end, `player 2 fell within ${fired} shots`);
    assert.ok(end.anyIn(0, 0, 200, 15, WHITE), 'the end screen has its white text');
  });

  await step('the shot tone', async () => {
    // Each shot sounded one square-wave tone of 50 Hz for one clock tick (about 55 ms).
    const tones = await oscillators();
    assert.ok(
      tones.length >= 1 && tones.length <= fired,
      `${tones.length} tones for ${fired} shots`,
    );
    for (const tone of tones) {
      assert.equal(tone.type, 'square');
      assert.equal(tone.hz, 50);
      const length = tone.stop - tone.start;
      assert.ok(length > 0.05 && length < 0.08, `tone of ${length} s`);
    }
    // Click-free: each tone's level rises from 0 and falls back to 0, over some time.
    const gains = await page.evaluate(() => window.__fdGains);
    assert.equal(gains.length, tones.length, 'one gain per tone');
    for (const steps of gains) {
      assert.ok(steps.length >= 3, 'an envelope');
      const first = steps[0];
      const last = steps[steps.length - 1];
      assert.equal(first.value, 0, 'starts silent');
      assert.equal(last.value, 0, 'ends silent');
      assert.ok(steps[1].value > 0 && steps[1].time > first.time, 'fades in');
      assert.ok(last.time > steps[steps.length - 2].time, 'fades out');
    }
  });

  await step('the ended page', async () => {
    // Enter at the end screen's prompt ends the program: the blank text screen with one line.
    await press('Enter');
    const ended = await until('ended', (s) => s.litInRow(1) > 50 && !close(s.pixel(600, 150), RED));
    for (let row = 2; row <= 25; row++) assert.equal(ended.litInRow(row), 0, `row ${row} blank`);
    assert.ok(ended.anyIn(0, 0, 200, 7, GREY), 'light grey text');
    await checkPlacement(ended, { width: 1000, height: 700 }, false);
    assert.ok(await page.locator('#again').isVisible(), '"Play again" offered');
    await page.waitForTimeout(3500);
    assert.ok(await page.locator('#again').isVisible(), 'and it stays in sight');
    await page.evaluate(() => (window.__fdKeys.length = 0));
    await press('z');
    const after = await page.evaluate(() => window.__fdKeys);
    assert.deepEqual(after, [{ code: 'KeyZ', prevented: false }], 'keys go back to the browser');
    assert.equal(await page.title(), 'Forest Duel');
  });

  await step('"Play again" plays again; Ctrl-C at the prompt ends it', async () => {
    await page.locator('#again').click();
    await until('briefing again', (s) => s.litInRow(1) > 100 && s.litInRow(13) > 20);
    await press('Control+KeyC');
    // "*Break*" at the cursor after the prompt, then "Hit any key to return to system".
    await until('break', (s) => s.litInRow(14) > 50);
    await page.waitForTimeout(700);
    await press('x');
    // The text screen stays, as the program left it, with the ended line on the next row.
    const ended = await until('ended by break', (s) => s.litInRow(15) > 50);
    for (const row of [1, 13, 14]) assert.ok(ended.litInRow(row) > 20, `row ${row} kept`);
    for (let row = 16; row <= 25; row++) assert.equal(ended.litInRow(row), 0, `row ${row} blank`);
  });

  await step('?computer=3 plays player 2 against the person', async () => {
    // The page offers the computer's levels beside the picture; at level 3 it walks to the
    // idle player 1 and shoots until player 1 falls, while nobody presses a key but Enter.
    await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html?computer=3`);
    const links = await page.locator('#opponent a').evaluateAll((as) =>
      as.map((a) => a.getAttribute('href')),
    );
    assert.deepEqual(links, [
      '?computer=1',
      '?computer=2',
      '?computer=3',
      '?computer=1&seat=2',
      '?computer=2&seat=2',
      '?computer=3&seat=2',
      '?',
    ]);
    await page.waitForFunction(() => document.title.includes('you (top)'));
    await until('briefing against the computer', (s) => s.litInRow(13) > 20);
    await page.waitForTimeout(1500);
    const waiting = await look('the computer waits at the briefing');
    assert.ok(!isMatch(waiting), 'the computer does not answer the briefing');
    await press('Enter');
    const start = await until('match against the computer', isMatch);
    await until(
      "the computer's view moving",
      (s) => s.differingIn(start, 0, 106, 639, 199) > 2000,
      20_000,
    );
    const end = await until('the computer wins', isEnd, 120_000);
    assert.ok(end.anyIn(0, 0, 200, 15, WHITE), 'the end screen has its white text');
  });

  await step('on a phone: every pixel in sight, and a hidden link takes no tap', async () => {
    // A phone's screen, upright, two device pixels to the CSS pixel: the picture spans the
    // width with the bar below it.
    const phone = { width: 360, height: 740 };
    const other = await launch(phone, { deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    t.after(() => other.close());
    await other.context.addInitScript(pageHooks);
    const p = other.page;
    p.on('pageerror', (e) => errors.push(e.message));
    const address = `http://127.0.0.1:${server.address().port}/forestduel.html`;
    await p.goto(address);
    await until('phone briefing', (s) => s.litInRow(13) > 20, 10_000, p);
    await p.keyboard.press('Enter');
    await until('phone match', isMatch, 10_000, p);
    const picture = await p.locator('#screen').boundingBox();
    assert.ok(Math.abs(picture.width - phone.width) <= 1, 'the picture spans the width');
    const bar = await p.locator('#bar').boundingBox();
    assert.ok(apart(bar, picture), 'the bar off the picture');
    const { shot, rgba } = await lookWithPicture('phone match', p);
    checkEveryPixel(shot, rgba, 'a phone');
    // The key hid the bar. A tap where a hidden link lies shows the bar and follows nothing;
    // the next tap, on the link in sight, does.
    const link = p.locator('#opponent a[href="?computer=1"]');
    assert.ok(!(await link.isVisible()), 'the links are hidden during play');
    const where = await link.boundingBox();
    await p.touchscreen.tap(where.x + where.width / 2, where.y + where.height / 2);
    await p.waitForTimeout(500);
    assert.equal(p.url(), address, 'the hidden link took no tap');
    assert.ok(await link.isVisible(), 'the tap showed the bar');
    await p.touchscreen.tap(where.x + where.width / 2, where.y + where.height / 2);
    await p.waitForURL(/computer=1$/, { timeout: 5000 });
  });

  await step('at whole multiples the picture stays pixel-sharp', async () => {
    // 640 x 480 CSS pixels at five device pixels each are 3200 x 2400: five columns and
    // twelve rows a picture pixel. Every screen pixel is then its picture pixel's colour
    // exactly, with no blend at any edge.
    const other = await launch({ width: 640, height: 600 }, { deviceScaleFactor: 5 });
    t.after(() => other.close());
    await other.context.addInitScript(pageHooks);
    const p = other.page;
    p.on('pageerror', (e) => errors.push(e.message));
    await p.goto(`http://127.0.0.1:${server.address().port}/forestduel.html`);
    await until('sharp briefing', (s) => s.litInRow(13) > 20, 10_000, p);
    const bar = await p.locator('#bar').boundingBox();
    await p.setViewportSize({ width: 640, height: 480 + bar.height });
    await p.keyboard.press('Enter');
    await until('sharp match', (s) => s.box.width === 3200 && isMatch(s), 10_000, p);
    const { shot, rgba } = await lookWithPicture('sharp match', p);
    assert.equal(shot.box.height, 2400);
    let blended = 0;
    for (let y = 76; y <= 124; y++) {
      for (let x = 0; x < 640; x++) {
        const i = (y * 640 + x) * 4;
        const want = [rgba[i], rgba[i + 1], rgba[i + 2]];
        for (let dy = 0; dy < 12; dy++) {
          for (let dx = 0; dx < 5; dx++) {
            const got = shot.at(shot.box.x + x * 5 + dx, shot.box.y + y * 12 + dy);
            if (!close(got, want, 0)) blended++;
          }
        }
      }
    }
    assert.equal(blended, 0, 'screen pixels not their picture pixel\'s colour');
  });

  await step('&seat=2 puts the person in the bottom view', async () => {
    await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html?computer=1&seat=2`);
    await page.waitForFunction(() =>
      document.title.includes('you (bottom) against the computer (top), level 1'),
    );
    await until('briefing against the computer', (s) => s.litInRow(13) > 20);
  });

  await step('?replay= and a dropped file watch a replay; a bad one is one line; mute', async () => {
    // Enter opens the match, then a crosshair moves twice: two frames, the last at 0.6 s.
    const replay = JSON.stringify({
      format: 'forestduel replay', version: 1, program: '1', clock: 43200, pollMicros: 10,
      players: ['local', 'local'], hosted: false, date: '', result: 'unfinished', frames: 2,
      keys: ['\r', 'x', '8'], times: [0, 300000, 600000],
    });
    const file = path.join(webDir, 'page-test-replay.json');
    fs.writeFileSync(file, replay);
    try {
      const base = `http://127.0.0.1:${server.address().port}/forestduel.html`;
      await page.goto(`${base}?replay=page-test-replay.json`);
      await until("the replay's match", isMatch);
      await titled(/^Forest Duel replay - frame 2 of 2 - 1x - end - unfinished$/);
      // A key the replay does not heed sends the page's controls off the picture.
      await press('z');
      const watched = await look('the replay at its end');
      // Home starts again from frame 0, at the match's own pace (0.3 s a frame).
      await press('Home');
      // The result shows only once the end is reached.
      await titled(/ - frame [01] of 2 - 1x$/);
      await titled(/ - frame 2 of 2 - 1x - end - unfinished$/);
      await until('the replay watched again to the same picture',
        (shot) => shot.differingIn(watched, 0, 0, 639, 199) == 0);
      await page.goto(`${base}?replay=no-such-replay.json`);
      await until('the one line for a replay not fetched', (s) => s.litInRow(1) > 20);
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'match.json'));
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
      }, replay);
      await page.waitForURL(/replay=dropped/);
      await titled(/ - end - unfinished$/);
      await press('z');
      await until('the dropped replay at the same end',
        (shot) => shot.differingIn(watched, 0, 0, 639, 199) == 0);
      // The mouse brings the button back; a click mutes.
      await page.mouse.move(500, 300);
      await page.mouse.move(510, 310);
      await page.click('#mute');
      await titled(/ - muted$/);
    } finally {
      fs.rmSync(file, { force: true });
    }
  });

  await step('an 18,000-frame replay plays and seeks in the page\'s fixed heap', async () => {
    // Two people walk the forest for half an hour at a person's pace: 18,000 frames. End
    // runs them all unseen, keeping points on the way; Left goes one frame back from there.
    const keys = ['\r'];
    for (let i = 0; i < 4500; i++) keys.push('c', { idle: 1 }, '6', { idle: 1 });
    const times = keys.filter((k) => typeof k === 'string').map((k, i) => i * 100000);
    const file = path.join(webDir, 'page-test-long-replay.json');
    fs.writeFileSync(file, JSON.stringify({
      format: 'forestduel replay', version: 1, program: '1', clock: 43200, pollMicros: 10,
      players: ['local', 'local'], hosted: false, date: '', result: 'unfinished', frames: 18000,
      keys, times,
    }));
    try {
      await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html?replay=page-test-long-replay.json`);
      await until("the long replay's match", isMatch);
      await page.keyboard.press('End');
      await titled(/ - frame 18000 of 18000 - 1x - end - unfinished$/);
      await page.keyboard.press('ArrowLeft');
      await titled(/ - frame 17999 of 18000 - 1x - paused$/);
    } finally {
      fs.rmSync(file, { force: true });
    }
  });

  assert.deepEqual(errors, [], 'no page errors');
  assert.ok(!requests.includes('/favicon.ico'), 'no request for a missing icon');
});
