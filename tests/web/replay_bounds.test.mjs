// The page reads a replay file within the same bounds as the programs (1 MiB, nested 8 deep,
// 131,072 values, every number in its range): each hostile file ends in one line on the text
// screen, with no error of the page (a crash or running out of its fixed memory would be
// one), and a good file still plays.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { launch, serve, webDir } from './browser.mjs';
import { canvasPicture } from './guest.mjs';

// A replay as the recorder writes it: Enter opens the match, then two keys.
function replay(keys = '["\\r", "x", "8"]', times = '[0, 300000, 600000]', more = '') {
  return `{"format": "forestduel replay", "version": 1, "program": "1", "clock": 43200,
 "pollMicros": 10, "players": ["local", "local"], "hosted": false, "date": "",
 "result": "unfinished", "frames": 2${more}, "keys": ${keys}, "times": ${times}}`;
}

const hostile = {
  'deep.json': replay('[' + '['.repeat(100_000) + ']'.repeat(100_000) + ']', '[]'),
  'large.json': replay() + ' '.repeat(1 << 20),
  'many.json': replay('["' + 'a'.repeat(300_000) + '"]', '[' + Array(300_000).fill(0).join(',') + ']'),
  'late.json': replay('["\\r"]', '[9007199254740994]'),
  'idle.json': replay('["\\r", {"idle": 1000000001}]', '[0]'),
  'clock.json': replay().replace('"clock": 43200', '"clock": 86400'),
};

// Lit pixels in each of the text screen's 25 rows (8 pixels each) of the shown picture.
async function litRows(page) {
  const rgb = await canvasPicture(page);
  const rows = new Array(25).fill(0);
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 640; x++) {
      const i = (y * 640 + x) * 3;
      if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 150) rows[Math.floor(y / 8)]++;
    }
  }
  return rows;
}

test('hostile replay files are one line on the page', { timeout: 180_000 }, async (t) => {
  const server = await serve(webDir);
  const browser = await launch({ width: 1000, height: 700 });
  const { page } = browser;
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(async () => {
    await browser.close();
    server.close();
    for (const name of [...Object.keys(hostile), 'good.json']) {
      fs.rmSync(path.join(webDir, `bounds-${name}`), { force: true });
    }
  });
  for (const [name, text] of Object.entries(hostile)) {
    fs.writeFileSync(path.join(webDir, `bounds-${name}`), text);
  }
  fs.writeFileSync(path.join(webDir, 'bounds-good.json'), replay());
  const base = `http://127.0.0.1:${server.address().port}/forestduel.html`;
  for (const name of Object.keys(hostile)) {
    await page.goto(`${base}?replay=bounds-${name}`);
    // The one line comes once the program has read the file and ended.
    let rows;
    const end = Date.now() + 10_000;
    do {
      rows = await litRows(page);
      if (rows[0] > 20) break;
      await page.waitForTimeout(100);
    } while (Date.now() < end);
    // One line of text: the screen's 80 columns may wrap its end onto the second row.
    assert.ok(rows[0] > 20, `${name}: a line on the text screen`);
    assert.deepEqual(rows.slice(2), new Array(23).fill(0), `${name}: one line only`);
  }
  // The same page plays a good file.
  await page.goto(`${base}?replay=bounds-good.json`);
  await page.waitForFunction(() => / - frame 2 of 2 - /.test(document.title), null, { timeout: 10_000 });
  assert.deepEqual(errors, [], 'no page errors');
});
