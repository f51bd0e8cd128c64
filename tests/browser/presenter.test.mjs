// The Presenter tab in Debian's Chromium against the real quillfern binary
// on the test display: the keys a slide show takes, as the X server saw
// them, and the dot the audience sees, drawn by the desktop over a window
// that covers the screen as a slide show's does.
//
// Needs what harness.mjs needs, plus xwininfo, GTK 4 for Python and
// QUILLFERN_SCREEN_GRAB_PATH.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Phone, RawInput, RunningApp, eventually, missingFacility, onPath, run, sleep } from './harness.mjs';

const grabPath = process.env.QUILLFERN_SCREEN_GRAB_PATH;
if (!grabPath || !existsSync(grabPath)) missingFacility('QUILLFERN_SCREEN_GRAB_PATH does not name quillfern-screen-grab');
if (!onPath('xwininfo')) missingFacility('needs xwininfo');
const gtkAvailable = await run('/usr/bin/python3', ['-c', 'import gi; gi.require_version("Gtk", "4.0")']).then(() => true, () => false);
if (!gtkAvailable) missingFacility('needs GTK 4 for Python (python3-gi, gir1.2-gtk-4.0)');

const slideWindowScript = join(dirname(fileURLToPath(import.meta.url)), '..', 'support', 'slide-window.py');
const screenshotDir = process.env.QUILLFERN_SCREENSHOT_DIR;
// X keycodes on the us layout the test display starts with.
const x = { pageDown: 117, pageUp: 112, f5: 71, b: 56, escape: 9 };
const dotTitle = 'Quillfern presenter dot';
const dotDiameter = 36;

const app = new RunningApp();
const phone = new Phone();

async function visibleWindows(title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => null);
  return found?.stdout.trim().split('\n').filter(Boolean) ?? [];
}

// The root's children, the topmost first, as xwininfo lists them.
async function stacking() {
  const { stdout } = await run('xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((match) => Number(match[1]));
}

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
  await phone.open(`https://127.0.0.1:${app.port}/`);
  await phone.page.locator('#screen-setup').waitFor();
  await phone.tapOn('#phone-name');
  await phone.page.keyboard.type('Presenter phone');
  await phone.tapOn('#connect');
  await app.pressOnPrompt('alt+a');
  await phone.page.locator('#screen-remote').waitFor();
  await phone.tapOn('#tab-presenter');
});

after(async () => {
  await phone.close();
  await app.dispose();
});

test('the slide buttons post the keys a slide show takes', async () => {
  await sleep(200);
  await phone.screenshot('presenter');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    for (const slide of ['next', 'previous', 'start', 'black', 'end']) {
      await phone.tapOn(`[data-slide="${slide}"]`);
      await sleep(50);
    }
    await eventually('Escape', () => phone.sentSince(mark).find((m) => m.keyCode === 53));
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark), [
      { type: 'keyCode', keyCode: 121 },
      { type: 'keyCode', keyCode: 116 },
      { type: 'keyCode', keyCode: 96 },
      { type: 'keystroke', char: 'b' },
      { type: 'keyCode', keyCode: 53 },
    ]);
    const presses = raw.events().filter((event) => event.kind === 'RawKeyPress').map((event) => event.detail);
    assert.deepEqual(presses, [x.pageDown, x.pageUp, x.f5, x.b, x.escape]);
  } finally {
    raw.stop();
  }
});

test('holding the pointer area shows a dot over the full-screen slides that clicks go through, gone on lift', async () => {
  const slides = spawn('/usr/bin/python3', [slideWindowScript], { stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  slides.stdout.on('data', (chunk) => {
    said += chunk;
  });
  try {
    await eventually('the slides', () => said.includes('ready'), 20000);
    const [slidesWindow] = await eventually('the slides window', () => visibleWindows('Slides').then((found) => (found.length ? found : null)));
    const focusBefore = (await run('xdotool', ['getwindowfocus'])).stdout.trim();

    const mark = phone.sent.length;
    const area = await phone.center('#pointer-area');
    // A quarter across and halfway down the area.
    const at = { x: area.box.x + area.box.width / 4, y: area.box.y + area.box.height / 2 };
    await phone.fingers('touchStart', [at]);
    await phone.waitForMessage('presenterPointer', mark);
    const [dot] = await eventually('the dot', () => visibleWindows(dotTitle).then((found) => (found.length ? found : null)));

    const info = (await run('xwininfo', ['-id', dot])).stdout;
    assert.match(info, /Map State: IsViewable/);
    assert.match(info, /Override Redirect State: yes/);
    assert.match(info, /Depth: 32/);
    const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
    const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
    const centre = { x: left + dotDiameter / 2, y: top + dotDiameter / 2 };
    assert.ok(Math.abs(centre.x - 1279 / 4) <= 2 && Math.abs(centre.y - 799 / 2) <= 2, JSON.stringify(centre));
    const order = await stacking();
    assert.ok(order.indexOf(Number(dot)) < order.indexOf(Number(slidesWindow)), 'the dot is above the slides');
    await run(grabPath, [join(screenshotDir, 'presenter-dot-over-slides.png')]);

    // A click where the dot is reaches the slides below it.
    await run('xdotool', ['mousemove', String(centre.x), String(centre.y), 'click', '1']);
    await eventually('the click on the slides', () => said.includes(`click ${centre.x} ${centre.y}`));
    assert.equal((await run('xdotool', ['getwindowfocus'])).stdout.trim(), focusBefore);

    await phone.fingers('touchEnd', []);
    await phone.waitForMessage('presenterPointerEnd', mark);
    await eventually('the dot to go', async () => (await visibleWindows(dotTitle)).length === 0);
  } finally {
    slides.kill();
  }
});

test('the phone\'s volume keys turn the slides', async () => {
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    for (const key of ['AudioVolumeUp', 'AudioVolumeDown']) {
      await phone.page.evaluate((name) => window.dispatchEvent(new KeyboardEvent('keydown', { key: name, cancelable: true })), key);
    }
    await eventually('Page Up', () => phone.sentSince(mark).find((m) => m.keyCode === 116));
    await raw.settle();
    assert.deepEqual(phone.sentSince(mark), [
      { type: 'keyCode', keyCode: 121 },
      { type: 'keyCode', keyCode: 116 },
    ]);
    const presses = raw.events().filter((event) => event.kind === 'RawKeyPress').map((event) => event.detail);
    assert.deepEqual(presses, [x.pageDown, x.pageUp]);
  } finally {
    raw.stop();
  }
});

test('with tilting on, the dot follows the phone\'s tilt from where it pointed when the finger went down', async () => {
  await phone.tapOn('#pointer-tilt');
  const tilt = (beta, gamma) => phone.page.evaluate(
    ([b, g]) => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: 0, beta: b, gamma: g })),
    [beta, gamma]);
  const area = await phone.center('#pointer-area');
  const mark = phone.sent.length;
  try {
    await phone.fingers('touchStart', [{ x: area.box.x + 10, y: area.box.y + 10 }]);
    // Where the finger is counts for nothing; the first reading is the middle.
    await tilt(40, 0);
    await phone.waitForMessage('presenterPointer', mark);
    const afterStart = phone.sent.length;
    // Turned right and tipped back, each by half the reach: a quarter of
    // the screen right of the middle and a quarter above it.
    await tilt(50, 10);
    await eventually('the tilted dot', () => phone.sentSince(afterStart).find((m) => m.dx === 0.75 && m.dy === 0.25));
    // Far past the reach, the dot stays on the screen's edge.
    await tilt(100, -90);
    await eventually('the dot in the corner', () => phone.sentSince(afterStart).find((m) => m.dx === 0 && m.dy === 0));
    const pointed = phone.sentSince(mark).filter((m) => m.type === 'presenterPointer');
    assert.deepEqual(pointed[0], { type: 'presenterPointer', dx: 0.5, dy: 0.5 });
  } finally {
    await phone.fingers('touchEnd', []);
    await phone.waitForMessage('presenterPointerEnd', mark);
    await phone.tapOn('#pointer-tilt');
  }
});
