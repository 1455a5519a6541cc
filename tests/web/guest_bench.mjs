// Measures the browser guest against a headless host on loopback, in a fresh headless
// Chromium (1280 x 960): the CPU share of one core the browser takes over 10 s of an idle
// match (the host's own CPU left out), the time from a key going down on the page to the
// host's game taking it (100 of player 2's keys, 120 ms apart), and the guest page's size
// gzipped. The session's clock and the host's are told apart by the fastest ping (the
// session's clock when a ping came, less the host's when it left, is that offset plus one
// one-way delay), which is taken to have come at once: the figures are upper bounds. Prints "name value" lines for
// scripts/bench.
//
//   FD_WEB_DIR, FD_HEADLESS, CHROMIUM  as for the guest's test
//   FD_IDLE_SECONDS                    how long the idle measurement lasts (default: 10)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { browserTicks, launch, ticksPerSecond, webDir } from './browser.mjs';
import { startHost } from './host.mjs';

const seconds = Number(process.env.FD_IDLE_SECONDS || 10);
const presses = 100;
const code = '7K3F-Q9XM';

let bytes = 0;
for (const f of ['guest.html', 'guest.js', 'guest.wasm']) {
  bytes += zlib.gzipSync(fs.readFileSync(path.join(webDir, 'guest', f)), { level: 9 }).length;
}
console.log(`web_guest_page_gzip_kb ${(bytes / 1024).toFixed(1)}`);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fd-guest-bench-'));
const net = path.join(dir, 'net.json');
const host = startHost(dir, code, seconds + 30, ['--net-state', net]);
const browser = await launch({ width: 1280, height: 960 });
try {
  const { port } = await host.link;
  const page = browser.page;
  await page.goto(`http://127.0.0.1:${port}/#code=${code}`);
  await page.waitForFunction(
    () => /Round trip/.test(document.getElementById('fdstatus')?.textContent || ''), null,
    { timeout: 60_000 });
  await page.waitForTimeout(2000); // let start-up work die down
  const before = browserTicks(host.child.pid);
  const start = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = browserTicks(host.child.pid);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const share = ((after - before) / ticksPerSecond / elapsed) * 100;
  console.log(`web_guest_idle_cpu_percent ${share.toFixed(2)}`);

  // Player 2's left and right by turns, each in a frame of its own.
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press(i % 2 ? 'Digit6' : 'Digit4');
    await page.waitForTimeout(120);
  }
  await page.waitForTimeout(1000);
  const figures = await page.evaluate(() => Module.fdGuest.figures());
  if ((await host.exited) !== 0) throw new Error(host.output());
  const taken = JSON.parse(fs.readFileSync(net, 'utf8')).guestKeysTaken;
  if (figures.pingDelayMicros.length === 0) throw new Error('the page recorded no ping');
  const offset = Math.min(...figures.pingDelayMicros); // session clock - host clock + one-way
  const oneWay = figures.roundTripMicros / 2;
  const latencies = [];
  for (const [seq, at] of taken) {
    if (figures.keyDownMs[seq - 1] === undefined) continue;
    const down = figures.keyDownMs[seq - 1] + figures.clockBaseMicros / 1000; // session's clock
    // An upper bound: the fastest ping is taken to have come at once.
    latencies.push((at - down * 1000 + offset) / 1000);
  }
  if (latencies.length < presses) {
    throw new Error(`the host took ${latencies.length} of the ${presses} keys`);
  }
  latencies.sort((a, b) => a - b);
  const p95 = latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * 0.95))];
  console.log(`web_guest_key_p95_ms ${p95.toFixed(2)}`);
  console.log(`web_guest_key_median_ms ${latencies[latencies.length >> 1].toFixed(2)}`);
  console.log(`web_guest_key_samples ${latencies.length}`);
  console.log(`web_guest_one_way_ms ${(oneWay / 1000).toFixed(3)}`);
} finally {
  await browser.close();
  host.child.kill();
  fs.rmSync(dir, { recursive: true, force: true });
}
