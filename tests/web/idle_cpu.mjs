// Measures what the browser page costs while nobody presses a key: the CPU time of every
// browser process over 10 s, as a share of one core, for about:blank, the page at its
// briefing and the page in a match, each in a fresh headless Chromium with a 1280 x 960
// viewport. Prints one "name value" line per figure, for scripts/bench.
//
//   FD_WEB_DIR, CHROMIUM  as for the page's test
//   FD_IDLE_SECONDS       how long each measurement lasts (default: 10)
import { browserTicks, launch, serve, ticksPerSecond, webDir } from './browser.mjs';

const seconds = Number(process.env.FD_IDLE_SECONDS || 10);

async function measure(name, url, prepare) {
  const { page, close } = await launch({ width: 1280, height: 960 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await page.goto(url);
    await prepare(page);
    await page.waitForTimeout(2000); // let start-up work die down
    const before = browserTicks();
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = browserTicks();
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    if (errors.length) throw new Error(`${name}: page errors: ${errors.join('; ')}`);
    const share = ((after - before) / ticksPerSecond / elapsed) * 100;
    console.log(`web_idle_${name}_cpu_percent ${share.toFixed(2)}`);
  } finally {
    await close();
  }
}

const server = await serve(webDir);
const game = `http://127.0.0.1:${server.address().port}/forestduel.html`;
try {
  await measure('blank', 'about:blank', async () => {});
  await measure('briefing', game, async (page) => {
    await page.waitForTimeout(1000);
  });
  await measure('match', game, async (page) => {
    await page.waitForTimeout(1000);
    await page.keyboard.press('Enter');
  });
} finally {
  server.close();
}
