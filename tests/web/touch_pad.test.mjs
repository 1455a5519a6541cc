// The on-screen pad on a phone's screen: against the computer it shows its buttons, Yes
// and No among them, over neither the picture nor the bar's links, upright or sideways; a
// tap on Yes types a Y, as the question "Another match? (Y/N)" needs (here the briefing's
// prompt echoes it), and a tap on Enter starts the match.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, serve, webDir } from './browser.mjs';

// Records the game's last picture (640 x 200 RGBA) as the page draws it.
function pictureHook() {
  window.__fdPicture = null;
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (data) {
    window.__fdPicture = data.data.slice();
    return putImageData.apply(this, arguments);
  };
}

// Pixels of the picture's text row (1..25) that are not black.
function litInRow(rgba, row) {
  let lit = 0;
  for (let y = (row - 1) * 8; y < row * 8; y++) {
    for (let x = 0; x < 640; x++) {
      const i = (y * 640 + x) * 4;
      if (rgba[i] + rgba[i + 1] + rgba[i + 2] > 0) lit++;
    }
  }
  return lit;
}

// Blue sky pixels of the top view: the match has started.
function skyPixels(rgba) {
  let sky = 0;
  for (let i = 0; i < 640 * 94 * 4; i += 4) {
    if (rgba[i] === 0 && rgba[i + 1] === 0 && rgba[i + 2] === 0xaa) sky++;
  }
  return sky;
}

function apart(a, b) {
  return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

test('the touch pad covers no control, upright or sideways', { timeout: 60_000 }, async (t) => {
  const server = await serve(webDir);
  t.after(() => server.close());
  for (const viewport of [{ width: 360, height: 740 }, { width: 740, height: 360 }, { width: 1024, height: 768 }]) {
    const phone = await launch(viewport, { deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    try {
      const page = phone.page;
      await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html?computer=1`);
      await page.locator('#fdpad button').first().waitFor({ state: 'visible', timeout: 10_000 });
      // A tap shows the bar's links, which the pad must leave free.
      await page.touchscreen.tap(2, 2);
      await page.locator('#bar a').first().waitFor({ state: 'visible', timeout: 5000 });
      const where = JSON.stringify(viewport);
      const screen = await page.locator('#screen').boundingBox();
      const pad = await page.locator('#fdpad').boundingBox();
      assert.ok(apart(pad, screen), `the pad off the picture (${where})`);
      for (const control of await page.locator('#bar a, #buttons button').all()) {
        if (!(await control.isVisible())) continue;
        const box = await control.boundingBox();
        assert.ok(apart(pad, box), `the pad off ${await control.textContent()} (${where})`);
      }
    } finally {
      await phone.close();
    }
  }
});

test('the touch pad types Yes and Enter on a phone', { timeout: 60_000 }, async (t) => {
  assert.ok(fs.existsSync(path.join(webDir, 'forestduel.html')), `the page in ${webDir} (run scripts/web)`);
  const server = await serve(webDir);
  const phone = await launch({ width: 360, height: 740 }, { deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  t.after(async () => {
    await phone.close();
    server.close();
  });
  const page = phone.page;
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await phone.context.addInitScript(pictureHook);
  await page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html?computer=1`);
  const picture = async () => page.evaluate(() => (window.__fdPicture ? Array.from(window.__fdPicture) : null));
  async function until(what, ok) {
    const end = Date.now() + 10_000;
    for (;;) {
      const rgba = await picture();
      if (rgba && ok(rgba)) return rgba;
      if (Date.now() > end) assert.fail(`the page never showed ${what}`);
      await page.waitForTimeout(100);
    }
  }
  const briefing = await until('the briefing', (rgba) => litInRow(rgba, 13) > 20);
  const yes = page.locator('#fdpad button', { hasText: /^Yes$/ });
  const no = page.locator('#fdpad button', { hasText: /^No$/ });
  await yes.waitFor({ state: 'visible', timeout: 10_000 });
  assert.ok(await no.isVisible(), 'the pad has No too');
  const screen = await page.locator('#screen').boundingBox();
  for (const button of await page.locator('#fdpad button').all()) {
    assert.ok(apart(await button.boundingBox(), screen), `${await button.textContent()} off the picture`);
  }
  const tap = async (button) => {
    const box = await button.boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  };
  // The briefing's prompt echoes the Y that Yes typed.
  const before = litInRow(briefing, 13);
  await tap(yes);
  await until('the Y echoed at the prompt', (rgba) => litInRow(rgba, 13) > before);
  await tap(page.locator('#fdpad button', { hasText: /^Enter$/ }));
  await until('the match', (rgba) => skyPixels(rgba) > 1000);
  assert.deepEqual(errors, []);
});
