// The browser guest's socket under attack, on loopback: a page on another site cannot open
// a WebSocket to the host from a visitor's browser; a page whose WebSocket the host closes
// opens it again and joins; and a fresh browser loads the page and joins while four
// addresses hold all 64 of the host's connections and reopen each one it closes (the time
// from loading the page to playing is printed: the goal is under 10 s).
//
//   FD_WEB_DIR   the web build (default: build-web beside tests/), with guest/ in it
//   FD_HEADLESS  the headless runner (default: build/forestduel-headless beside tests/)
//   CHROMIUM     the browser to drive (default: chromium on PATH)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from './browser.mjs';
import { awaitState, viewport } from './guest.mjs';
import { startHost } from './host.mjs';

const code = '7K3F-Q9XM';
// Long enough for a loaded machine: each wait ends as soon as what it waits for happens.
const patience = 60_000;

// Slowloris: `each` connections from every address that send nothing, each opened again as
// soon as the host closes it, until stop().
function slowloris(port, addresses, each) {
  let stopped = false;
  let reopened = 0;
  const sockets = new Set();
  const hold = (localAddress) => {
    const socket = net.connect({ host: '127.0.0.1', port, localAddress });
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => {
      sockets.delete(socket);
      if (stopped) return;
      reopened++;
      hold(localAddress);
    });
  };
  for (const address of addresses) for (let i = 0; i < each; i++) hold(address);
  return {
    reopened: () => reopened,
    stop: () => {
      stopped = true;
      for (const socket of sockets) socket.destroy();
    },
  };
}

async function withHost(run) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fd-guest-socket-'));
  const host = startHost(dir, code, 100);
  const browser = await launch(viewport);
  try {
    const { port } = await host.link;
    await run(browser.page, port);
  } finally {
    await browser.close();
    host.child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Whether a WebSocket to the host, opened from the page now shown, opens.
function socketOpens(page, port) {
  return page.evaluate((p) => new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${p}/ws`);
    ws.onopen = () => {
      ws.close();
      resolve(true);
    };
    ws.onclose = () => resolve(false);
  }), port);
}

test('a page on another site cannot open a socket to the host', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'fd-other-site-'));
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>elsewhere</title>');
  const server = await serve(site);
  try {
    await withHost(async (page, port) => {
      await page.goto(`http://127.0.0.1:${port}/`);
      assert.equal(await socketOpens(page, port), true, 'from the host\'s own page');
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
      assert.equal(await socketOpens(page, port), false, 'from another site\'s page');
    });
  } finally {
    server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

test('a page whose socket the host closes opens it again and joins', async () => {
  await withHost(async (page, port) => {
    // The first two sockets are closed at once, as a host making room would close them.
    let opened = 0;
    await page.routeWebSocket(/\/ws$/, (ws) => {
      opened++;
      if (opened <= 2) {
        ws.close();
        return;
      }
      ws.connectToServer();
    });
    await page.goto(`http://127.0.0.1:${port}/#code=${code}`);
    await awaitState(page, 'playing', patience);
    assert.equal(opened, 3, 'two sockets closed, and the third carried the join');
  });
});

test('a fresh browser joins while four addresses hold every connection', async () => {
  await withHost(async (page, port) => {
    const attack = slowloris(port, ['127.0.0.2', '127.0.0.3', '127.0.0.4', '127.0.0.5'], 16);
    try {
      // The host is full once it has closed as many as it holds.
      const until = Date.now() + patience;
      while (attack.reopened() < 64 && Date.now() < until) {
        await new Promise((r) => setTimeout(r, 10));
      }
      assert.ok(attack.reopened() >= 64, 'the host closed what the attack held');
      const start = Date.now();
      await page.goto(`http://127.0.0.1:${port}/#code=${code}`);
      await awaitState(page, 'playing', patience);
      const seconds = (Date.now() - start) / 1000;
      console.log(`guest_socket: joined in ${seconds.toFixed(2)} s beside 64 held connections, ` +
        `${attack.reopened()} reopened`);
    } finally {
      attack.stop();
    }
  });
});
