// A headless host for the browser guest's test and measurement: the runner from the main
// build, hosting on a free port of loopback with the web build's guest page.
//
//   FD_HEADLESS  the headless runner (default: build/forestduel-headless beside tests/)
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { webDir } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const headless =
  process.env.FD_HEADLESS || path.join(root, 'build', 'forestduel-headless');
export const hostScripts = path.join(root, 'tests', 'net', 'scripts');

// Starts the host with `code`, its keys the briefing's Enter, its outputs in `dir` (host.png,
// host.json, record.json); `link` resolves once it has printed the browser's link.
export function startHost(dir, code, maxSeconds, more = []) {
  const args = [
    '--host', '0', '--code', code, '--realtime', '--key-ms', '30',
    '--max-seconds', String(maxSeconds),
    '--keys', path.join(hostScripts, 'host-briefing.json'),
    '--png', path.join(dir, 'host.png'), '--state', path.join(dir, 'host.json'),
    '--record', path.join(dir, 'record.json'), ...more,
  ];
  const child = spawn(headless, args, {
    env: { ...process.env, FD_GUEST_PAGE: path.join(webDir, 'guest') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  const exited = new Promise((resolve) => child.on('exit', (status) => resolve(status)));
  child.stderr.on('data', (d) => (err += d));
  const link = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/web browser: http:\/\/\S+:(\d+)\/#code=(\S+)/);
      if (m) resolve({ port: Number(m[1]), code: m[2] });
    });
    exited.then((status) => reject(new Error(`host exited ${status}: ${out}${err}`)));
  });
  return { child, link, exited, output: () => out + err };
}
