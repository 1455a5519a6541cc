import { launch, serve, webDir } from '/work/wt/newplayer/tests/web/browser.mjs';
const sizes = [
  ['1280x960', { width: 1280, height: 960 }, {}],
  ['1000x700', { width: 1000, height: 700 }, {}],
  ['700x400', { width: 700, height: 400 }, {}],
  ['1920x1080', { width: 1920, height: 1080 }, {}],
  ['phone', { width: 390, height: 844 }, { deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['phone-land', { width: 844, height: 390 }, { deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
];
const server = await serve(webDir);
for (const [name, viewport, opts] of sizes) {
  const b = await launch(viewport, opts);
  await b.page.goto(`http://127.0.0.1:${server.address().port}/forestduel.html${process.argv[2] || ''}`);
  await b.page.waitForTimeout(1500);
  if (process.argv[3] === 'match') { await b.page.keyboard.press('Enter'); await b.page.waitForTimeout(800); await b.page.mouse.move(10, 10); await b.page.mouse.move(20, 20); await b.page.waitForTimeout(300); }
  await b.page.screenshot({ path: `/tmp/np-shots/${name}.png` });
  console.log(name, JSON.stringify(await b.page.locator('#screen').boundingBox()), JSON.stringify(await b.page.locator('#bar').boundingBox()));
  await b.close();
}
server.close();
