// The keyboard's modifier strip and its held keys, in Debian's Chromium
// against the real quillfern binary on the test display: what the X server
// saw (XInput2 raw events) and which keys it holds down (its key state).
//
// Needs what harness.mjs needs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Phone, RawInput, RunningApp, eventually, run, sleep } from './harness.mjs';
import { idleRelease, lockWindow } from '../../resources/web/modifiers.js';

// X keycodes on the us layout the test display starts with.
const x = { controlLeft: 37, altLeft: 64, a: 38, b: 56, c: 54, right: 114 };
const virtualKey = { control: 59, right: 124 };

// The keys the server holds down on the device that XTest presses them on.
async function keysDown() {
  const { stdout } = await run('xinput', ['query-state', 'Virtual core XTEST keyboard']);
  return [...stdout.matchAll(/key\[(\d+)\]=down/g)].map((match) => Number(match[1]));
}

// Presses and releases as the server saw them, "+37" and "-37", buttons as "+b1".
function keyTrail(raw) {
  return raw.events()
    .filter((event) => /^Raw(Key|Button)(Press|Release)$/.test(event.kind))
    .map((event) => `${event.kind.endsWith('Press') ? '+' : '-'}${event.kind.startsWith('RawButton') ? 'b' : ''}${event.detail}`);
}

const app = new RunningApp();
const phone = new Phone();

async function tapModifier(name, times = 1) {
  for (let tap = 0; tap < times; tap += 1) {
    await phone.tapOn(`[data-modifier="${name}"]`);
    if (tap + 1 < times) await sleep(60);
  }
}

async function modifierState(name) {
  return phone.page.locator(`[data-modifier="${name}"]`).getAttribute('data-state');
}

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
  // The page's clock runs as time does, and a test that must be past one
  // of the page's waits moves it on instead of sleeping.
  await phone.open('about:blank');
  await phone.page.clock.install();
  await phone.page.goto(`https://127.0.0.1:${app.port}/`);
  await phone.page.locator('#screen-setup').waitFor();
  await phone.tapOn('#phone-name');
  await phone.page.keyboard.type('Keyboard phone');
  await phone.tapOn('#connect');
  await app.allowAlways();
  await phone.page.locator('#screen-remote').waitFor();
  await phone.tapOn('#tab-keys');
});

after(async () => {
  await phone.close();
  await app.dispose();
});

test('the strip names the Super key as the desktop does', async () => {
  // The test desktop names none, so it is not Plasma.
  await eventually('the name', async () => (await phone.page.locator('[data-modifier="command"]').textContent()) === 'Super');
});

test('Ctrl tapped, then c, posts Control+C once and lets Control go', async () => {
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    await tapModifier('control');
    assert.equal(await modifierState('control'), 'once');
    await sleep(200);
    await phone.screenshot('keyboard-ctrl-held');
    await phone.tapOn('#type-field');
    await phone.page.keyboard.type('c');
    await eventually('Control to go', async () => (await modifierState('control')) === 'off');
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark), [
      { type: 'keyDown', keyCode: virtualKey.control },
      { type: 'keystroke', char: 'c' },
      { type: 'keyUp', keyCode: virtualKey.control },
    ]);
    assert.deepEqual(keyTrail(raw), [`+${x.controlLeft}`, `+${x.c}`, `-${x.c}`, `-${x.controlLeft}`]);
    assert.deepEqual(await keysDown(), []);
    // A chord is not text: the field keeps nothing of it.
    assert.equal(await phone.page.locator('#type-field').inputValue(), '');
  } finally {
    raw.stop();
    await phone.page.locator('#type-field').blur();
  }
});

test('Ctrl tapped and taken back presses nothing', async () => {
  const mark = phone.sent.length;
  await tapModifier('control');
  await phone.page.clock.fastForward(lockWindow + 1);
  await tapModifier('control');
  assert.equal(await modifierState('control'), 'off');
  assert.deepEqual(phone.sentSince(mark), []);
});

test('Ctrl locked carries Control through two letters and a click until tapped again', async () => {
  const raw = new RawInput();
  try {
    await raw.listening();
    await tapModifier('control', 2);
    assert.equal(await modifierState('control'), 'locked');
    await sleep(200);
    await phone.screenshot('keyboard-ctrl-locked');
    await phone.tapOn('#type-field');
    await phone.page.keyboard.type('ab');
    await phone.page.locator('#type-field').blur();
    const pad = await phone.center('#touchpad');
    await phone.tap([{ x: pad.x, y: pad.y }]);
    await phone.waitForMessage('click');
    await raw.settle();
    assert.equal(await modifierState('control'), 'locked');
    assert.deepEqual(await keysDown(), [x.controlLeft]);

    await tapModifier('control');
    await eventually('Control to go up', async () => (await keysDown()).length === 0);
    await raw.settle();
    // A click lets go of the switcher's Alt first, held or not.
    assert.deepEqual(keyTrail(raw), [
      `+${x.controlLeft}`, `+${x.a}`, `-${x.a}`, `+${x.b}`, `-${x.b}`, `-${x.altLeft}`, '+b1', '-b1', `-${x.controlLeft}`,
    ]);
  } finally {
    raw.stop();
  }
});

// Control down on the desktop, held by a locked Ctrl and a letter.
async function holdControl() {
  await tapModifier('control', 2);
  await phone.tapOn('#type-field');
  await phone.page.keyboard.type('a');
  await phone.page.locator('#type-field').blur();
  await eventually('Control down', async () => (await keysDown()).includes(x.controlLeft));
}

test('the link ending leaves no key down', async () => {
  await holdControl();
  await phone.tapOn('#disconnect');
  await eventually('Control up', async () => (await keysDown()).length === 0);
  assert.equal(await modifierState('control'), 'off');

  await phone.tapOn('#reconnect');
  await phone.page.locator('#screen-remote').waitFor();
  await eventually('the link', () => phone.page.evaluate(() => document.body.dataset.link === 'up'));
});

test('the page going out of view leaves no key down', async () => {
  await holdControl();
  const mark = phone.sent.length;
  await phone.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
  await eventually('Control up', async () => (await keysDown()).length === 0);
  assert.deepEqual(phone.sentSince(mark), [{ type: 'keyUp', keyCode: virtualKey.control }]);

  await phone.page.evaluate(() => window.dispatchEvent(new Event('pageshow')));
  await eventually('the link', () => phone.page.evaluate(() => document.body.dataset.link === 'up'));
});

// The desktop lets go of a held key after as long without input too, but
// by its own clock; the page's clock alone moves on here, so the release
// is the page's.
test('thirty seconds without input on the phone leave no key down', async () => {
  await holdControl();
  const mark = phone.sent.length;
  await phone.page.clock.fastForward(idleRelease - 1000);
  assert.deepEqual(await keysDown(), [x.controlLeft]);
  await phone.page.clock.fastForward(1001);
  await eventually('Control up', async () => (await keysDown()).length === 0);
  assert.deepEqual(phone.sentSince(mark).filter((message) => message.type !== 'ping'),
    [{ type: 'keyUp', keyCode: virtualKey.control }]);
  assert.equal(await modifierState('control'), 'off');
});

test('leaving the keyboard with a modifier tapped and unused lets it go', async () => {
  await tapModifier('shift');
  await phone.tapOn('#tab-media');
  assert.equal(await phone.page.locator('[data-modifier="shift"]').getAttribute('data-state'), 'off');
  await phone.tapOn('#tab-keys');
});

test('a held arrow repeats at the desktop\'s rate and stops when the finger lifts', async () => {
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    const arrow = await phone.center('[data-key="right"]');
    await phone.fingers('touchStart', [{ x: arrow.x, y: arrow.y }]);
    // Past the X server's repeat delay of 660 ms, at 25 repeats a second.
    await sleep(1400);
    await phone.fingers('touchEnd', []);
    await phone.waitForMessage('keyUp', mark);
    await eventually('the arrow up', async () => !(await keysDown()).includes(x.right));
    // Anything still on its way after the release would show by now.
    await sleep(400);
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark), [
      { type: 'keyDown', keyCode: virtualKey.right },
      { type: 'keyUp', keyCode: virtualKey.right },
    ]);
    const arrowEvents = raw.text.split('EVENT type ').filter((block) => /detail: 114\b/.test(block));
    const presses = arrowEvents.filter((block) => /^\d+ \(KeyPress\)/.test(block));
    const repeats = presses.filter((block) => /flags:.*repeat/.test(block));
    assert.ok(repeats.length >= 3, `${repeats.length} repeats`);
    // The last thing the server did with the arrow was to let it go.
    assert.match(arrowEvents.at(-1), /KeyRelease/);
  } finally {
    raw.stop();
  }
});

test('a held arrow stops when the link ends', async () => {
  const raw = new RawInput();
  try {
    await raw.listening();
    const arrow = await phone.center('[data-key="right"]');
    await phone.fingers('touchStart', [{ x: arrow.x, y: arrow.y }]);
    await sleep(1000);
    // The phone's browser goes away with its finger still on the key.
    await phone.close();
    await eventually('the arrow up', async () => !(await keysDown()).includes(x.right));
    await sleep(400);
    await raw.settle();
    const arrowEvents = raw.text.split('EVENT type ').filter((block) => /detail: 114\b/.test(block));
    assert.match(arrowEvents.at(-1), /KeyRelease/);
  } finally {
    raw.stop();
  }
});
