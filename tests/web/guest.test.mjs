// End-to-end test of the browser guest on loopback: a headless host serves its guest page,
// and a headless Chromium on a touch screen opens it, is asked for the code (the link has
// none), is refused a wrong one, joins with the right one, says so while the host is stopped,
// and plays player 2's side of a scripted match that player 2 wins: the first key tapped on
// the on-screen pad, the rest typed by their place on the keyboard. The host's record shows the guest's keys, and the
// page's canvas ends on the host's last picture. Then the game's own page against the
// computer shows the same pad on a touch screen.
//
//   FD_WEB_DIR   the web build (default: build-web beside tests/), with guest/ in it
//   FD_HEADLESS  the headless runner (default: build/forestduel-headless beside tests/)
//   CHROMIUM     the browser to drive (default: chromium on PATH)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve, webDir } from './browser.mjs';
import { againstHost, awaitState, decodePng, playScript, viewport } from './guest.mjs';
import { hostScripts, startHost } from './host.mjs';

const scripts = hostScripts;
const code = '7K3F-Q9XM';
// Long enough for a loaded machine: each wait ends as soon as what it waits for happens.
const patience = 60_000;

test('a browser guest joins with the code, plays player 2 and ends on the host\'s picture', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fd-guest-'));
  const host = startHost(dir, code, 100);
  const browser = await launch(viewport, { hasTouch: true });
  const errors = [];
  browser.page.on('pageerror', (e) => errors.push(e.message));
  try {
    const { port } = await host.link;
    const page = browser.page;
    // No code in the link: the page asks for one.
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForSelector('#fdjoin input[name=code]', { timeout: patience });
    await page.fill('#fdjoin input[name=code]', '7K3F-Q9XN');
    await page.click('#fdjoin button');
    // A wrong one is refused, and the page asks again, saying why.
    await page.waitForSelector('#fdjoin .why', { timeout: patience });
    assert.match(await page.textContent('#fdjoin .why'), /refused the code/);
    await page.fill('#fdjoin input[name=code]', code.toLowerCase());
    await page.click('#fdjoin button');
    await awaitState(page, 'playing');
    assert.equal(new URL(page.url()).hash, `#code=${code.toLowerCase()}`);
    // The round trip shows beside the picture once the first ping has been answered.
    await page.waitForFunction(
      () => /Round trip \d+ ms/.test(document.getElementById('fdstatus').textContent), null,
      { timeout: patience });

    // A host that stops answering is said to be silent, and playing again once it answers.
    process.kill(host.child.pid, 'SIGSTOP');
    try {
      await awaitState(page, 'silent');
    } finally {
      process.kill(host.child.pid, 'SIGCONT');
    }
    await awaitState(page, 'playing');

    // The script's first key from the pad, the rest from the keyboard.
    const script = JSON.parse(fs.readFileSync(path.join(scripts, 'guest-wins.json'), 'utf8'));
    assert.equal(script[0], '7', 'the script opens with the mode key');
    assert.ok(await page.isVisible('#fdpad'), 'a touch screen shows the pad');
    await page.tap('#fdpad button[data-button="4"]');
    await playScript(page, script.slice(1));
    assert.equal(await host.exited, 0, host.output());
    await awaitState(page, 'ended');

    const hostState = JSON.parse(fs.readFileSync(path.join(dir, 'host.json'), 'utf8'));
    assert.equal(hostState.phase, 'ended', 'player 2 won the match and ended it');
    assert.equal(hostState.loser, 1);
    // The host's record is a replay: its keys, with the idle frames between them.
    const record = JSON.parse(fs.readFileSync(path.join(dir, 'record.json'), 'utf8'));
    const keys = record.keys.filter((k) => typeof k === 'string');
    assert.equal(keys[0], '\r', 'the host began the match');
    assert.deepEqual(keys.slice(1, 4), ['7', '8', '8'], 'the guest\'s keys, tapped and typed');

    const want = decodePng(fs.readFileSync(path.join(dir, 'host.png')));
    assert.equal(want.width, 640);
    assert.deepEqual(await againstHost(page, want), { shown: 0, canvas: 0 },
      'pixels that differ from the host\'s last picture');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    host.child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the game\'s page against the computer shows the pad on a touch screen', async () => {
  const server = await serve(webDir);
  const browser = await launch({ width: 800, height: 600 }, { hasTouch: true });
  try {
    const page = browser.page;
    const url = `http://127.0.0.1:${server.address().port}/forestduel.html`;
    await page.goto(url);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun);
    assert.equal(await page.isVisible('#fdpad'), false, 'two players at one keyboard: no pad');
    await page.goto(`${url}?computer=1`);
    await page.waitForSelector('#fdpad', { timeout: patience });
    const labels = await page.$$eval('#fdpad button', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(labels.sort(), [
      'Down', 'Enter', 'Fire', 'Left', 'Mode', 'No', 'Ping', 'Reload', 'Right', 'Turn', 'Up',
      'Yes',
    ]);
  } finally {
    await browser.close();
    server.close();
  }
});
