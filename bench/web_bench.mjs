// The web page's speed beside the native build's, in one run:
// - a whole viewer run (boot, read and draw the picture, the screen scanned out at the
//   first key wait, ESC) on the same pictures: native (build/show_run_bench) against the
//   page's build in node; goal: the web build at least half as fast;
// - the time from navigation to the first picture on the canvas in Debian's chromium,
//   median of 5 fresh loads; goal: under 0.5 s;
// - the site's transferred size, gzip-compressed; goal: under 1.5 MB.
// Needs scripts/web.sh build and the native release build (build/show_run_bench).
// Run: node bench/web_bench.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, root, serveSite, site } from '../tests/web/site.mjs';

const kRuns = 10;  // runs in a batch
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Both sides count CPU time (user + system), so a busy machine favours neither.
// Native: google benchmark's CPU time per run, in ms, by picture.
const nativeBench = path.join(root, 'build', 'show_run_bench');
// Each side's figure is its best of kBatches batches, so that other work on the machine
// weighs as little as it can on either.
const kBatches = 8;
const report = JSON.parse(execFileSync(nativeBench,
  ['--benchmark_format=json', `--benchmark_repetitions=${kBatches}`], { stdio: ['ignore', 'pipe', 'inherit'] }));
const native = new Map();
for (const b of report.benchmarks) {
  if (b.run_type !== 'iteration') continue;
  const name = b.run_name.replace('ShowRun/', '');
  native.set(name, Math.min(native.get(name) ?? Infinity, b.cpu_time));
}
const pictures = path.join(os.tmpdir(), 'taviq_show_run_bench');

// The page's build in node: the page's side of the calls answers the first key wait.
const require = createRequire(import.meta.url);
const TaviqModule = require(path.join(site, 'taviq.js'));
let m;
const page = {
  present() {},
  notice() {},
  wait() {
    m.ccall('web_key', 'number', ['string', 'string', 'number', 'number', 'number'], ['Escape', 'Escape', 0, 0, 0]);
    return Promise.resolve();
  },
};
m = await TaviqModule({ page, wasmBinary: fs.readFileSync(path.join(site, 'taviq.wasm')), print() {}, printErr() {} });
m.FS.mkdir('/bench');
const rows = [];
for (const [name, nativeMs] of native) {
  const file = `${name}.gif`;
  m.FS.writeFile(`/bench/${file}`, fs.readFileSync(path.join(pictures, file)));
  const run = () => m.ccall('web_run', 'number', ['string', 'string', 'string'], ['video7', '/bench', file], { async: true });
  // Until the engine has compiled the module's hot code fully, runs are slower.
  for (let i = 0; i < 30; ++i) await run();
  let webMs = Infinity;
  for (let batch = 0; batch < kBatches; ++batch) {
    const c0 = process.cpuUsage();
    for (let i = 0; i < kRuns; ++i) await run();
    const c = process.cpuUsage(c0);
    webMs = Math.min(webMs, (c.user + c.system) / 1000 / kRuns);
  }
  rows.push([file, nativeMs.toFixed(2), webMs.toFixed(2), (nativeMs / webMs).toFixed(2)]);
}

// Navigation to the first picture on the canvas, in fresh browser contexts (no cache).
const server = await serveSite();
const browser = await launchBrowser();
const firsts = [];
for (let i = 0; i < 5; ++i) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(server.url);
  await tab.waitForFunction(() => window.taviqPage && window.taviqPage.firstPictureMs !== null);
  firsts.push(await tab.evaluate(() => window.taviqPage.firstPictureMs));
  await context.close();
}
await browser.close();
await server.close();

const sizes = ['taviq.wasm', 'taviq.js', 'page.js', 'index.html'].map((f) => {
  const bytes = fs.readFileSync(path.join(site, f));
  return [f, bytes.length, zlib.gzipSync(bytes, { level: 9 }).length];
});
const codeGz = sizes.filter(([f]) => f.startsWith('taviq.')).reduce((a, [, , gz]) => a + gz, 0);

console.log('Boot, read, draw and end on ESC: CPU ms per run, best of 8 batches (native: google benchmark; web: the page\'s build in node, 10 runs a batch)');
console.log('picture          native     web     web speed / native (goal >= 0.5)');
for (const [file, n, w, ratio] of rows) console.log(`${file.padEnd(14)} ${n.padStart(8)} ${w.padStart(7)}     ${ratio}`);
console.log();
console.log(`First picture on the canvas after navigation (chromium, 5 fresh loads): median ${median(firsts).toFixed(0)} ms` +
  ` (${firsts.map((t) => t.toFixed(0)).join(', ')}; goal < 500)`);
console.log();
console.log('Site size (bytes): file, as is, gzip -9');
for (const [f, raw, gz] of sizes) console.log(`  ${f.padEnd(12)} ${String(raw).padStart(9)} ${String(gz).padStart(9)}`);
console.log(`  .wasm + .js gzipped: ${(codeGz / 1024).toFixed(0)} KB (goal < 1536 KB)`);
