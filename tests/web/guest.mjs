// What the browser guest's test and its run in the two-homes test share: the keys a script's
// characters are typed with, the page's state, a whole script played on the page, and the
// canvas's picture against the host's PNG.
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

// The key by its place on a US keyboard that types each of the script's characters.
export const keyFor = {
  '/': 'Slash', '-': 'Minus', '*': 'Shift+Digit8', '\r': 'Enter',
  ...Object.fromEntries([...'0123456789'].map((d) => [d, `Digit${d}`])),
};

// A PNG's pixels as RGB (8-bit, not interlaced, any filter), enough for the runner's PNGs.
export function decodePng(buf) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  let palette = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, '8-bit PNG');
      channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[data[9]];
      if (data[9] === 3) palette = [];
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const line = Buffer.alloc(stride);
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
      const o = (y * width + x) * 3;
      if (palette) {
        palette.copy(out, o, line[x] * 3, line[x] * 3 + 3);
      } else if (channels === 1) {
        out.fill(line[x], o, o + 3);
      } else {
        line.copy(out, o, x * channels, x * channels + 3);
      }
    }
    prev = line;
  }
  return { width, height, data: out };
}

export async function awaitState(page, want, patience = 60_000) {
  await page.waitForFunction(
    (w) => document.getElementById('fdstatus')?.dataset.state === w, want, { timeout: patience });
}

// The canvas's picture at each of the 640 x 200 pixels' centres, as RGB: the canvas may be
// the picture's own size or the frame's, enlarged.
export function canvasPicture(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const out = [];
    for (let y = 0; y < 200; y++) {
      const cy = Math.floor(((y + 0.5) * canvas.height) / 200);
      for (let x = 0; x < 640; x++) {
        const i = (cy * canvas.width + Math.floor(((x + 0.5) * canvas.width) / 640)) * 4;
        out.push(data[i], data[i + 1], data[i + 2]);
      }
    }
    return out;
  });
}

// Types a key script's items on the page: characters by their keys, 30 ms apart, and
// {"idle": N} as N x 100 ms.
export async function playScript(page, script) {
  for (const item of script) {
    if (typeof item === 'string') {
      assert.ok(keyFor[item], `a key for ${item}`);
      await page.keyboard.press(keyFor[item]);
      await page.waitForTimeout(30);
    } else {
      await page.waitForTimeout(item.idle * 100);
    }
  }
}

// How many of a picture's pixels (RGB, 640 x 200) differ from a decoded PNG's by more than
// `tolerance` in a channel.
export function differing(got, want, tolerance = 0) {
  if (got.length !== want.data.length) return want.data.length / 3;
  let differ = 0;
  for (let i = 0; i < got.length; i += 3) {
    for (let c = 0; c < 3; c++) {
      if (Math.abs(got[i + c] - want.data[i + c]) > tolerance) {
        differ++;
        break;
      }
    }
  }
  return differ;
}

// The page's last picture against the host's PNG: what the display was handed, exactly,
// and what the canvas shows at each pixel's centre (within a little, for a canvas the
// display enlarged smoothly). Both counts of differing pixels.
export async function againstHost(page, want) {
  const shown = await page.evaluate(() => Module.fdGuest.shownPicture());
  return { shown: differing(shown, want), canvas: differing(await canvasPicture(page), want, 8) };
}

// The viewport the guest's runs use: the picture exactly twice the width of its 640 pixels,
// with room beside it for the page's controls.
export const viewport = { width: 1460, height: 960 };
