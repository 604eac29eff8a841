// The browser's keys as the PC gets them: the page's build, loaded in node, turns each
// KeyboardEvent (code, key, Shift, Alt, NumLock) into the BIOS word the window gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { site } from './site.mjs';

const cases = [
  // code, key, shift, alt, numlock, word
  ['ArrowUp', 'ArrowUp', 0, 0, 0, 0x4800],
  ['ArrowLeft', 'ArrowLeft', 0, 0, 0, 0x4B00],
  ['PageUp', 'PageUp', 0, 0, 0, 0x4900],
  ['PageDown', 'PageDown', 0, 0, 0, 0x5100],
  ['Home', 'Home', 0, 0, 0, 0x4700],
  ['End', 'End', 0, 0, 0, 0x4F00],
  ['Insert', 'Insert', 0, 0, 0, 0x5200],
  ['Delete', 'Delete', 0, 0, 0, 0x5300],
  ['Tab', 'Tab', 0, 0, 0, 0x0F09],
  ['Tab', 'Tab', 1, 0, 0, 0x0F00],
  ['Escape', 'Escape', 0, 0, 0, 0x011B],
  ['Enter', 'Enter', 0, 0, 0, 0x1C0D],
  ['Space', ' ', 0, 0, 0, 0x3920],
  ['Backspace', 'Backspace', 0, 0, 0, 0x0E08],
  ['KeyW', 'w', 0, 0, 0, 0x1177],
  ['KeyW', 'W', 1, 0, 0, 0x1157],
  ['Digit1', '1', 0, 0, 0, 0x0231],
  ['Equal', '+', 1, 0, 0, 0x0D2B],
  ['KeyQ', 'q', 0, 1, 0, 0x1000],
  // The keypad by its place: the cursor keys without NumLock, digits with it, and Shift
  // turning it the other way.
  ['Numpad8', 'ArrowUp', 0, 0, 0, 0x4800],
  ['Numpad8', '8', 0, 0, 1, 0x4838],
  ['Numpad8', 'ArrowUp', 1, 0, 1, 0x4800],
  ['Numpad3', '3', 1, 0, 0, 0x5133],
  ['Numpad5', 'Clear', 0, 0, 0, 0],
  ['NumpadAdd', '+', 0, 0, 0, 0x4E2B],
  ['NumpadEnter', 'Enter', 0, 0, 0, 0x1C0D],
  // None of the PC's: the page keeps them.
  ['F5', 'F5', 0, 0, 0, 0],
  ['KeyX', 'x', 0, 1, 0, 0],
  ['ShiftLeft', 'Shift', 1, 0, 0, 0],
];

test('the browser\'s keys give the BIOS words of the PC\'s keys', async () => {
  const require = createRequire(import.meta.url);
  const TaviqModule = require(path.join(site, 'taviq.js'));
  const m = await TaviqModule({ wasmBinary: fs.readFileSync(path.join(site, 'taviq.wasm')) });
  for (const [code, key, shift, alt, numlock, word] of cases) {
    const got = m.ccall('web_key', 'number', ['string', 'string', 'number', 'number', 'number'],
      [code, key, shift, alt, numlock]);
    assert.equal(got.toString(16), word.toString(16), `${code} "${key}" shift ${shift} alt ${alt} numlock ${numlock}`);
  }
});
