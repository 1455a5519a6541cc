// What the page's test and its idle measurement share: the built page's folder, a small
// static file server on the loopback address, and a headless Chromium to open it in.
//
//   FD_WEB_DIR  the folder with forestduel.html (default: build-web beside tests/)
//   CHROMIUM    the browser to drive (default: chromium on PATH)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.resolve(
  process.env.FD_WEB_DIR || path.join(here, '..', '..', 'build-web'),
);
const browserPath =
  process.env.CHROMIUM || execFileSync('which', ['chromium']).toString().trim();

// Serves `root` on 127.0.0.1 at a free port; every request is recorded in `requests`.
export function serve(root, requests = []) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = path.normalize(decodeURIComponent(new URL(req.url, 'http://h').pathname));
    requests.push(name);
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A headless Chromium with a fresh profile and one page of the given viewport. `close`
// ends the browser and removes the profile. `options` go to Playwright's launch (e.g.
// deviceScaleFactor).
export async function launch(viewport, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fd-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    ...options,
  });
  const page = context.pages()[0] || (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// The CPU time, in clock ticks, of every process below this one (the browser and its
// helpers), as /proc gives it, but for the process `except` and those below it.
export function browserTicks(except = 0) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    if (pid === except) continue;
    for (let p = parents.get(pid); p !== undefined && p > 1; p = parents.get(p)) {
      if (p === except) break;
      if (p === process.pid) {
        total += t;
        break;
      }
    }
  }
  return total;
}
