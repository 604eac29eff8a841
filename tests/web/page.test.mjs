// The web page in Debian's chromium, as a person uses it: the canvas held pixel for pixel
// against the native build's headless snapshot of the same picture on the same machine,
// the keys, the machine list, pictures opened and dropped, a written file downloaded, bad
// files, and a console with no errors. Expects scripts/web.sh build and the native build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, root, serveSite } from './site.mjs';

const native = process.env.TAVIQ_BINARY || path.join(root, 'build', 'taviq');
const samples = path.join(root, 'samples');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'taviq-web-'));

let server;
let browser;
before(async () => {
  server = await serveSite();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A page whose console must stay free of errors; `check()` says so at the end.
async function openPage(query = '') {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.taviqPage && window.taviqPage.ready);
  page.check = async () => {
    assert.deepEqual(errors, []);
    await context.close();
  };
  return page;
}

// Waits until the viewer of run number `runs` (or later) waits for a key.
async function waitForKeyWait(page, picture, runs = 1) {
  await page.waitForFunction(([name, n]) => {
    const s = window.taviqPage;
    return s.runs >= n && s.waiting && (name === null || s.picture === name);
  }, [picture, runs]);
}

async function waitForEnd(page, runs = 1) {
  await page.waitForFunction((n) => window.taviqPage.runs >= n && window.taviqPage.ended, runs);
  return page.evaluate(() => ({ ...window.taviqPage }));
}

async function pressKey(page, key) {
  await page.keyboard.press(key);
}

// The canvas as width, height and RGB bytes.
async function canvasImage(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

// The native build's headless snapshot of the picture on the machine, as RGB.
function nativeSnapshot(machine, picture) {
  const png = path.join(work, `${machine}-${path.basename(picture)}.png`);
  execFileSync(native, ['--headless', '--keys', `snap:${png} esc`, '--machine', machine, picture],
    { cwd: path.dirname(picture), stdio: 'pipe' });
  const ppm = execFileSync('pngtopnm', [png]);
  // P6, width, height, 255, one blank, then the pixels.
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  return { width: +header[1], height: +header[2], rgb: ppm.subarray(header[0].length) };
}

function assertSameImage(actual, expected, what) {
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, what);
  const differ = actual.rgb.findIndex((v, i) => v !== expected.rgb[i]);
  assert.equal(differ, -1, `${what}: the first different byte is at ${differ}`);
}

// Puts files into the page's file input.
async function openFiles(page, files) {
  await page.setInputFiles('#open', files);
}

// Drops a file on the page as a person would drag it from a file manager.
async function dropFile(page, file) {
  const bytes = fs.readFileSync(file).toString('base64');
  await page.evaluate(([name, data]) => {
    const raw = atob(data);
    const array = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) array[i] = raw.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([array], name));
    const target = document.getElementById('message');
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [path.basename(file), bytes]);
}

function copySample(name, as = name) {
  const file = path.join(work, as);
  fs.copyFileSync(path.join(samples, name), file);
  return file;
}

test('the canvas holds what the native snapshot holds on four machines', async () => {
  for (const machine of ['video7', 'ega', 'cga', 'hercules']) {
    const page = await openPage(`?machine=${machine}`);
    await waitForKeyWait(page, 'sample.gif');
    assert.equal(await page.inputValue('#machine'), machine);
    assertSameImage(await canvasImage(page), nativeSnapshot(machine, path.join(samples, 'sample.gif')),
      machine);
    await page.check();
  }
});

test('the machine list has every machine, video7 first, and a change runs the viewer again', async () => {
  const page = await openPage();
  const listed = await page.$$eval('#machine option', (o) => o.map((x) => x.value));
  const machines = execFileSync(native, ['--machines']).toString().trim().split('\n')
    .map((line) => line.split(/\s+/)[0]);
  assert.deepEqual(listed, machines);
  assert.equal(await page.inputValue('#machine'), 'video7');

  const pcx = copySample('logo16.pcx');
  await openFiles(page, [pcx]);
  await waitForKeyWait(page, 'logo16.pcx', 2);
  await page.selectOption('#machine', 'cga');
  await waitForKeyWait(page, 'logo16.pcx', 3);
  assertSameImage(await canvasImage(page), nativeSnapshot('cga', pcx), 'cga after the switch');
  assert.match(page.url(), /\?machine=cga$/);

  // Save PNG names the picture and the machine.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  assert.equal(download.suggestedFilename(), 'logo16-cga.png');
  const saved = fs.readFileSync(await download.path());
  assert.equal(saved.subarray(1, 4).toString(), 'PNG');
  await page.check();
});

test('Space goes on to the next picture and Esc ends the viewer', async () => {
  const page = await openPage();
  const gif = copySample('logo16.gif');
  const pic = copySample('sample.pic');
  await openFiles(page, [gif, pic]);
  await waitForKeyWait(page, 'logo16.gif', 2);
  assertSameImage(await canvasImage(page), nativeSnapshot('video7', gif), 'first picture');
  await pressKey(page, 'Space');
  await waitForKeyWait(page, 'sample.pic', 2);
  assertSameImage(await canvasImage(page), nativeSnapshot('video7', pic), 'second picture');
  await pressKey(page, 'Escape');
  const end = await waitForEnd(page, 2);
  assert.equal(end.code, 0);
  assert.equal(await page.isVisible('#again'), true);
  assert.match(await page.textContent('#state'), /ended/);

  // Started again, the first picture comes back.
  await page.click('#again');
  await waitForKeyWait(page, 'logo16.gif', 3);
  await page.check();
});

test('a dropped file is shown as an opened one is', async () => {
  const page = await openPage();
  const bsv = copySample('cga.bsv');
  await dropFile(page, bsv);
  await waitForKeyWait(page, 'cga.bsv', 2);
  assertSameImage(await canvasImage(page), nativeSnapshot('video7', bsv), 'dropped');
  await page.check();
});

test('a file the viewer writes is offered as a download under its name', async () => {
  const page = await openPage();
  const gif = copySample('logo16.gif', 'written.gif');
  await openFiles(page, [gif]);
  await waitForKeyWait(page, 'written.gif', 2);
  // A brighter picture, written over its file.
  const [download] = await Promise.all([page.waitForEvent('download'),
    (async () => { await pressKey(page, 'Shift+Equal'); await pressKey(page, 'w'); })()]);
  assert.equal(download.suggestedFilename(), 'written.gif');

  // The same keys in the native build write the same file.
  execFileSync(native, ['--headless', '--keys', '+ w esc', 'written.gif'], { cwd: work, stdio: 'pipe' });
  assert.deepEqual(fs.readFileSync(await download.path()), fs.readFileSync(gif));
  assert.notDeepEqual(fs.readFileSync(gif), fs.readFileSync(path.join(samples, 'logo16.gif')));
  await page.check();
});

test('a bad file gives the viewer\'s message and the page goes on working', async () => {
  const page = await openPage();
  const text = path.join(work, 'notes.gif');
  fs.writeFileSync(text, 'this is no picture\n'.repeat(20));
  const empty = path.join(work, 'empty.pcx');
  fs.writeFileSync(empty, '');
  const big = path.join(work, 'big.gif');
  fs.writeFileSync(big, Buffer.alloc(50 * 1024 * 1024, 0x55));

  let runs = 1;
  for (const file of [text, empty, big]) {
    await openFiles(page, [file]);
    const end = await waitForEnd(page, ++runs);
    assert.equal(end.code, 1, file);
    assert.match(await page.textContent('#message'),
      new RegExp(`Not a valid picture file "${path.basename(file)}"`), file);
  }
  // The message is on the emulated screen as well: the title and the message on the
  // first two of the text screen's 16-dot rows, nothing below.
  const screen = await canvasImage(page);
  assert.equal(`${screen.width}x${screen.height}`, '720x400');
  const lit = (from, to) => screen.rgb.subarray(from * 720 * 3, to * 720 * 3).some((v) => v !== 0);
  assert.ok(lit(0, 16) && lit(16, 32) && !lit(32, 400));

  const gif = copySample('logo16.gif');
  await openFiles(page, [gif]);
  await waitForKeyWait(page, 'logo16.gif', ++runs);
  assertSameImage(await canvasImage(page), nativeSnapshot('video7', gif), 'after the bad files');
  await page.check();
});

test('the keys of the page reach the viewer and do not scroll the page', async () => {
  const page = await openPage();
  await page.setViewportSize({ width: 400, height: 300 });
  await page.evaluate(() => { document.body.style.height = '3000px'; });
  await waitForKeyWait(page, 'sample.gif');
  // Home, End, PgDn and the arrows would move the page; here the viewer takes them.
  for (const key of ['PageDown', 'End', 'ArrowDown', 'Space']) await pressKey(page, key);
  // Space went to the viewer too: past its one picture, it has ended.
  assert.equal((await waitForEnd(page, 1)).code, 0);
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.check();
});

test('more pictures than DOS\'s command line can name still go through the list in order', async () => {
  const page = await openPage();
  const files = [];
  for (let i = 1; i <= 12; ++i)
    files.push(copySample('logo16.gif', `a picture with a long name ${String(i).padStart(2, '0')}.gif`));
  await openFiles(page, files);
  await waitForKeyWait(page, 'a picture with a long name 01.gif', 2);
  await pressKey(page, 'Space');
  await waitForKeyWait(page, 'a picture with a long name 02.gif', 2);
  await page.check();
});
