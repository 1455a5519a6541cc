// The browser guest in a test across routers: opens the host's link in headless Chromium,
// plays player 2's side of tests/net/scripts/guest-wins.json on it, waits for the host to
// end the match and to write DIR/host.png, and checks the canvas ends on that picture.
// Exits 0 when it does; else 1 with one line on standard error.
//
//   node guest_play.mjs LINK DIR      (FD_WEB_DIR and CHROMIUM as for the guest's test)
import fs from 'node:fs';
import path from 'node:path';
import { launch } from './browser.mjs';
import { againstHost, awaitState, decodePng, playScript, viewport } from './guest.mjs';
import { hostScripts } from './host.mjs';

const [link, dir] = process.argv.slice(2);
const browser = await launch(viewport);
let status = 0;
try {
  const page = browser.page;
  await page.goto(link);
  await awaitState(page, 'playing');
  const script = JSON.parse(fs.readFileSync(path.join(hostScripts, 'guest-wins.json'), 'utf8'));
  await playScript(page, script);
  await awaitState(page, 'ended');
  const png = path.join(dir, 'host.png');
  const written = () => fs.existsSync(png) && fs.existsSync(path.join(dir, 'host.json'));
  for (let i = 0; i < 300 && !written(); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const differ = await againstHost(page, decodePng(fs.readFileSync(png)));
  if (differ.shown !== 0 || differ.canvas !== 0) {
    throw new Error(`pixels differ from the host's last picture: ${JSON.stringify(differ)}`);
  }
  console.log('guest_play: the browser played the match and ends on the host\'s picture');
} catch (e) {
  console.error(`guest_play: ${e.message}`);
  status = 1;
} finally {
  await browser.close();
}
process.exit(status);
