// The web remote in Debian's Chromium, driven by touch through the DevTools
// protocol, against the real quillfern binary on the test display. What the
// page sends is read off its WebSocket; what the desktop did is read from
// the X server (xdotool, xinput) and the PulseAudio sink (pactl).
//
// Needs what harness.mjs needs; the volume test also a PulseAudio server.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Phone, RawInput, RunningApp, eventually, onPath, pointer, run, sleep, userTakesAMoment } from './harness.mjs';
import { touchTiming } from '../../resources/web/gestures.js';
import { pointerGain } from '../../resources/web/motion.js';

const pulseAvailable = onPath('pactl') && (await run('pactl', ['info']).then(() => true, () => false));

// Where a finger's travel at this speed takes the pointer: the desktop
// moves by half of what it is sent.
const pointerTravel = (speed) => pointerGain(speed) / 2;
// X keycodes on the us layout the test display starts with.
const x = { h: 43, i: 31, backspace: 22, enter: 36, tab: 23, altLeft: 64 };

async function sinkVolume() {
  const { stdout } = await run('pactl', ['get-sink-volume', '@DEFAULT_SINK@']);
  return Number(/(\d+)%/.exec(stdout)[1]);
}

const app = new RunningApp();
const phone = new Phone();

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  if (pulseAvailable) await run('pactl', ['set-sink-volume', '@DEFAULT_SINK@', '40%']);
  await app.start();
  await phone.open(`https://127.0.0.1:${app.port}/`);
});

after(async () => {
  await phone.close();
  await app.dispose();
});

test('a new phone names itself, waits for approval and gets the remote', async () => {
  const page = phone.page;
  await page.locator('#screen-setup').waitFor();
  await phone.screenshot('360x740-setup');
  await phone.tapOn('#phone-name');
  await page.keyboard.type('Test phone');
  await phone.tapOn('#connect');

  await page.locator('#screen-waiting').waitFor();
  assert.equal(await page.locator('#waiting-name').textContent(), 'Test phone');
  assert.match(await page.locator('#screen-waiting h1').textContent(), /Waiting for approval on the computer/);
  await phone.screenshot('360x740-waiting');

  await app.pressOnPrompt('alt+a');
  await page.locator('#screen-remote').waitFor();
  await phone.waitForMessage('requestMediaState');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillfern.phoneName')), 'Test phone');
  assert.deepEqual(phone.errors, []);
});

test('a one-finger slide moves the pointer by its travel, as far as its speed says', async () => {
  await run('xdotool', ['mousemove', '400', '300']);
  const mark = phone.sent.length;
  const { x: cx, y: cy } = await phone.center('#touchpad');

  // 72 CSS pixels in 240 ms, in steps of whole pixels: a moderate speed,
  // where the gain is rising.
  const steps = 10;
  const interval = 24;
  await phone.stroke({ x: cx - 40, y: cy - 40 }, 60, 40, { steps, interval });

  const travel = pointerTravel(Math.hypot(60, 40) / (steps * interval));
  const expected = { x: 400 + 60 * travel, y: 300 + 40 * travel };
  await eventually('the pointer to arrive', async () => {
    const now = await pointer();
    return Math.abs(now.x - expected.x) <= 1 && Math.abs(now.y - expected.y) <= 1;
  });
  const moves = phone.sentSince(mark);
  assert.ok(moves.every((message) => message.type === 'move'), JSON.stringify(moves));
  // Coalesced: never more messages than touch moves.
  assert.ok(moves.length <= steps, `${moves.length} moves`);
  // The page reads event times to a tenth of a millisecond, which moves a
  // speed on the rising part of the curve by a fraction of a percent.
  const sum = (axis) => moves.reduce((total, m) => total + m[axis], 0);
  assert.ok(Math.abs(sum('dx') / (2 * 60 * travel) - 1) < 0.01, `dx ${sum('dx')}`);
  assert.ok(Math.abs(sum('dy') / (2 * 40 * travel) - 1) < 0.01, `dy ${sum('dy')}`);
});

test('taps click: one finger left, twice double, two fingers right', async () => {
  const { x: cx, y: cy } = await phone.center('#touchpad');
  const raw = new RawInput();
  try {
    await raw.listening();
    let mark = phone.sent.length;
    await phone.tap([{ x: cx, y: cy }]);
    await phone.waitForMessage('click', mark);
    await raw.settle();
    assert.equal(raw.count('RawButtonPress', 1), 1);
    assert.equal(raw.count('RawButtonRelease', 1), 1);

    mark = phone.sent.length;
    await phone.tap([{ x: cx, y: cy }]);
    await sleep(60);
    await phone.tap([{ x: cx + 4, y: cy + 2 }]);
    await phone.waitForMessage('doubleClick', mark);
    await raw.settle();
    assert.deepEqual(phone.sentSince(mark).map((m) => m.type), ['doubleClick']);
    assert.equal(raw.count('RawButtonPress', 1), 3);

    mark = phone.sent.length;
    await phone.tap([{ x: cx - 30, y: cy }, { x: cx + 30, y: cy }]);
    await phone.waitForMessage('rightClick', mark);
    await raw.settle();
    assert.deepEqual(phone.sentSince(mark).map((m) => m.type), ['rightClick']);
    assert.equal(raw.count('RawButtonPress', 3), 1);
    assert.equal(raw.count('RawButtonRelease', 3), 1);
  } finally {
    raw.stop();
  }
});

test('a two-finger pan scrolls with the fingers and ends the scroll on lift', async () => {
  const { x: cx, y: cy } = await phone.center('#touchpad');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    // Fingers down the screen: the content follows them, so the page
    // scrolls towards its top, wheel button 4, one click per 20 pixels.
    await phone.slide([{ x: cx - 30, y: cy - 80 }, { x: cx + 30, y: cy - 80 }], 0, 100);
    await phone.waitForMessage('scrollEnd', mark);
    await raw.settle();

    const sent = phone.sentSince(mark);
    assert.equal(sent.at(-1).type, 'scrollEnd');
    const scrolls = sent.slice(0, -1);
    assert.ok(scrolls.length > 0 && scrolls.every((m) => m.type === 'scroll'), JSON.stringify(sent));
    assert.equal(scrolls.reduce((sum, m) => sum + m.dy, 0), 100);
    assert.equal(raw.count('RawButtonPress', 4), 5);
    assert.equal(raw.count('RawButtonPress', 5), 0);
  } finally {
    raw.stop();
  }
});

test('holding then sliding drags with the button down', async () => {
  await run('xdotool', ['mousemove', '600', '400']);
  const { x: cx, y: cy } = await phone.center('#touchpad');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    // Slow enough that the pointer follows the finger one to one.
    await phone.stroke({ x: cx, y: cy }, 40, 0, { steps: 20, interval: 40, holdFirst: 700 });
    await phone.waitForMessage('dragEnd', mark);
    await raw.settle();

    const types = phone.sentSince(mark).map((m) => m.type);
    assert.equal(types[0], 'dragStart');
    assert.equal(types.at(-1), 'dragEnd');
    assert.ok(types.slice(1, -1).every((type) => type === 'move') && types.length > 2, types.join());
    assert.deepEqual(await pointer(), { x: 600 + 40 * pointerTravel(0.05), y: 400 });
    const buttons = raw.events().filter((event) => event.detail === 1).map((event) => event.kind);
    assert.deepEqual(buttons, ['RawButtonPress', 'RawButtonRelease']);
  } finally {
    raw.stop();
  }
});

// Allowed once, the phone keeps its link out of view: what its fingers held
// must end there, whatever the finger does after.
test('a drag held on the touchpad ends when the page goes out of view, and a hold not yet a drag never becomes one', async () => {
  const { x: cx, y: cy } = await phone.center('#touchpad');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    await phone.fingers('touchStart', [{ x: cx, y: cy }]);
    await phone.waitForMessage('dragStart', mark);
    await eventually('the button held down', () => raw.count('RawButtonPress', 1) === 1);
    await phone.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    await eventually('the button let go', () => raw.count('RawButtonRelease', 1) === 1);
    await phone.fingers('touchEnd', []);

    await phone.fingers('touchStart', [{ x: cx, y: cy }]);
    await phone.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    await sleep(2 * touchTiming.holdToDrag);
    await phone.fingers('touchEnd', []);
    await phone.page.evaluate(() => window.dispatchEvent(new Event('pageshow')));
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark).map((m) => m.type).filter((type) => type !== 'ping'), ['dragStart', 'dragEnd']);
    assert.equal(raw.count('RawButtonPress', 1), 1);
    assert.equal(raw.count('RawButtonRelease', 1), 1);
    assert.equal(await phone.page.evaluate(() => document.body.dataset.link), 'up');
  } finally {
    raw.stop();
  }
});

test('typing in the field arrives as key presses', async () => {
  const page = phone.page;
  await phone.tapOn('#tab-keys');
  await phone.tapOn('#type-field');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    await page.keyboard.type('hi');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await phone.waitForMessage('keyCode', mark);
    await eventually('Return', () => phone.sentSince(mark).find((m) => m.keyCode === 36));
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark), [
      { type: 'keystroke', char: 'h' },
      { type: 'keystroke', char: 'i' },
      { type: 'keyCode', keyCode: 51 },
      { type: 'keyCode', keyCode: 36 },
    ]);
    const presses = raw.events().filter((event) => event.kind === 'RawKeyPress').map((event) => event.detail);
    assert.deepEqual(presses, [x.h, x.i, x.backspace, x.enter]);
    assert.equal(await page.locator('#type-field').inputValue(), '');
  } finally {
    raw.stop();
    await page.locator('#type-field').blur();
  }
});

test('the switcher button holds the switcher key until the finger lifts', async () => {
  await phone.tapOn('#tab-shortcuts');
  const { x: cx, y: cy } = await phone.center('#switcher');
  const raw = new RawInput();
  try {
    await raw.listening();
    const mark = phone.sent.length;
    await phone.fingers('touchStart', [{ x: cx, y: cy }]);
    await eventually('a step while held', () => phone.sentSince(mark).filter((m) => m.type === 'cmdTab').length >= 2);
    await phone.fingers('touchEnd', []);
    await phone.waitForMessage('cmdTabRelease', mark);
    await raw.settle();

    // One step at once, at least one more while held, then the release.
    const types = phone.sentSince(mark).map((m) => m.type);
    const steps = types.length - 1;
    assert.ok(steps >= 2, types.join());
    assert.deepEqual(types, [...Array(steps).fill('cmdTab'), 'cmdTabRelease']);
    const keys = raw.events().filter((event) => event.kind.startsWith('RawKey'));
    assert.deepEqual(keys.map((event) => `${event.kind === 'RawKeyPress' ? '+' : '-'}${event.detail}`), [
      `+${x.altLeft}`, ...Array(steps).fill([`+${x.tab}`, `-${x.tab}`]).flat(), `-${x.altLeft}`,
    ]);
  } finally {
    raw.stop();
  }
});

test('paste answers with a confirmation on the phone', async () => {
  const mark = phone.sent.length;
  await phone.tapOn('[data-event="cmdPaste"]');
  await phone.waitForMessage('cmdPaste', mark);
  const toast = phone.page.locator('#toast.shown');
  await toast.waitFor();
  assert.match(await toast.textContent(), /Pasted on the computer|No text on the clipboard/);
});

test('the volume slider starts at the desktop level and sets the sink volume', { skip: !pulseAvailable && process.env.QUILLFERN_REQUIRE_ALL !== '1' }, async () => {
  assert.ok(pulseAvailable, 'needs a PulseAudio server (pactl info)');
  const page = phone.page;
  await phone.tapOn('#tab-media');
  const slider = page.locator('#volume');
  await eventually('the desktop level', async () => (await slider.getAttribute('aria-valuenow')) === '40');

  const mark = phone.sent.length;
  const box = await slider.boundingBox();
  // The track runs between the thumb's centres, 14 px in from either end.
  await phone.tap([{ x: box.x + 14 + 0.75 * (box.width - 28), y: box.y + box.height / 2 }]);

  await eventually('the sink at 75 %', async () => (await sinkVolume()) === 75);
  const levels = phone.sentSince(mark).filter((m) => m.type === 'setVolume').map((m) => m.level);
  assert.equal(levels.at(-1), 0.75);
  assert.equal(await slider.getAttribute('aria-valuenow'), '75');
});

test('the remote looks right at both sizes, upright and on its side, light and dark', async () => {
  const page = phone.page;
  const sizes = [
    { name: '360x740', width: 360, height: 740 },
    { name: '414x896', width: 414, height: 896 },
  ];
  for (const size of sizes) {
    for (const orientation of ['portrait', 'landscape']) {
      const viewport = orientation === 'portrait'
        ? { width: size.width, height: size.height }
        : { width: size.height, height: size.width };
      await page.setViewportSize(viewport);
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const tab of ['keys', 'shortcuts', 'media', 'computer', 'presenter']) {
          await page.locator(`#tab-${tab}`).click();
          await sleep(100);
          // Nothing spills out of the screen.
          const overflow = await page.evaluate(() => ({
            wide: document.documentElement.scrollWidth > innerWidth,
            tall: document.documentElement.scrollHeight > innerHeight,
          }));
          assert.deepEqual(overflow, { wide: false, tall: false }, `${size.name} ${orientation} ${tab}`);
          await phone.screenshot(`${size.name}-${orientation}-${scheme}-${tab}`);
        }
      }
    }
  }
  await page.setViewportSize({ width: 360, height: 740 });
  await page.emulateMedia({ colorScheme: 'light' });
});

test('a phone the user declines is told so', async () => {
  const declined = new Phone();
  try {
    await declined.open(`https://127.0.0.1:${app.port}/`);
    const page = declined.page;
    await page.locator('#phone-name').fill('Stranger');
    await declined.tapOn('#connect');
    await page.locator('#screen-waiting').waitFor();

    // Decline is the prompt's default button.
    await userTakesAMoment(declined);
    await app.pressOnPrompt('Return');

    await page.locator('#screen-ended').waitFor();
    assert.equal(await page.evaluate(() => document.body.dataset.ending), 'declined');
    assert.equal(await page.locator('#ended-title').textContent(), 'Declined on the computer');
    await declined.screenshot('360x740-declined');
    await page.emulateMedia({ colorScheme: 'dark' });
    await declined.screenshot('360x740-declined-dark');
  } finally {
    await declined.close();
  }
  // The first phone was never disturbed.
  assert.equal(await phone.page.locator('#screen-remote').isVisible(), true);
});

test('a dropped link says so and offers to reconnect', async () => {
  const page = phone.page;
  await app.stop();

  await page.locator('#screen-ended').waitFor();
  assert.equal(await page.evaluate(() => document.body.dataset.ending), 'dropped');
  assert.equal(await page.locator('#reconnect').textContent(), 'Reconnect');
  await phone.screenshot('360x740-dropped');
  assert.deepEqual(phone.errors, []);
});
