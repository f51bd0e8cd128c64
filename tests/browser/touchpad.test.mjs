// How the touchpad feels and what the settings change, in Debian's Chromium
// driven by touch against the real quillfern binary on the test display:
// where the pointer lands for a slow and a fast stroke, which way the wheel
// turns, the mouse buttons under the touchpad, settings kept across a reload,
// and that every control is named and every text readable in both schemes.
//
// Needs what harness.mjs needs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { LifecyclePhone, Phone, RawInput, RunningApp, eventually, pointer, run, sleep, userTakesAMoment } from './harness.mjs';
import { pointerGain } from '../../resources/web/motion.js';

const settingsKey = 'quillfern.settings';
// X buttons of a mouse wheel: 4 scrolls up, 5 down.
const wheel = { up: 4, down: 5 };

// Keeps every screen lock a page takes from its next load on, to see which
// it still holds.
const screenLockSpy = `(${() => {
  const wakeLock = navigator.wakeLock;
  const request = wakeLock.request.bind(wakeLock);
  window.screenLocks = [];
  wakeLock.request = async (type) => {
    const lock = await request(type);
    window.screenLocks.push(lock);
    return lock;
  };
}})()`;
const heldLocks = 'window.screenLocks.filter((lock) => !lock.released).length';

const app = new RunningApp();
const phone = new Phone();
let page;

before(async () => {
  await app.start();
  await phone.open(`https://127.0.0.1:${app.port}/`);
  page = phone.page;
  await phone.context.addInitScript(screenLockSpy);
  await page.locator('#phone-name').fill('Touch phone');
  await phone.tapOn('#connect');
  // Trusted, so that a reload comes straight back to the remote.
  await app.allowAlways();
  await page.locator('#screen-remote').waitFor();
  await eventually('the credential', () => page.evaluate(() => localStorage.getItem('quillfern.credential')));
});

after(async () => {
  await phone.close();
  await app.dispose();
});

// ---- The settings sheet, used as a user does ----

async function openSettings() {
  await phone.tapOn('#open-settings');
  await page.locator('#settings[open]').waitFor();
}

async function closeSettings() {
  await phone.tapOn('#settings-done');
  await page.locator('#settings').waitFor({ state: 'hidden' });
}

async function tapUntil(selector, checked) {
  const control = page.locator(selector);
  if ((await control.isChecked()) !== checked) await phone.tapOn(selector);
  assert.equal(await control.isChecked(), checked, selector);
}

// Sliders move as a screen reader or a keyboard moves them; the rest is
// tapped.
async function changeSettings(changes) {
  await openSettings();
  for (const [name, value] of Object.entries(changes)) {
    if (name === 'naturalScrolling') {
      await tapUntil(`[name="scroll-direction"][value="${value ? 'natural' : 'traditional'}"]`, true);
    } else if (typeof value === 'boolean') {
      await tapUntil(`[data-setting="${name}"]`, value);
    } else {
      await page.locator(`[data-setting="${name}"]`).evaluate((slider, wanted) => {
        slider.value = wanted;
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      }, String(value));
    }
  }
  await closeSettings();
}

const sum = (messages, axis) => messages.reduce((total, message) => total + (message[axis] ?? 0), 0);

test('a slow and a fast stroke of one length move the pointer as far as the curve says, twice as far at twice the sensitivity', async () => {
  const length = 100;
  const startX = 100;
  // 0.05 and 2 CSS pixels per millisecond: each well inside one flat end of
  // the curve.
  const strokes = [
    { name: 'slow', steps: 50, interval: 40 },
    { name: 'fast', steps: 10, interval: 5 },
  ];
  const travelled = {};
  for (const sensitivity of [1, 2]) {
    await changeSettings({ pointerSpeed: sensitivity });
    for (const { name, steps, interval } of strokes) {
      const expected = (length * pointerGain(length / (steps * interval), sensitivity)) / 2;
      await run('xdotool', ['mousemove', String(startX), '400']);
      const mark = phone.sent.length;
      const { x, y } = await phone.center('#touchpad');
      await phone.stroke({ x: x - length / 2, y }, length, 0, { steps, interval });

      const sent = await eventually(`the ${name} stroke's moves`, () => Math.abs(sum(phone.sentSince(mark), 'dx') - 2 * expected) < 0.05)
        .catch(() => false);
      assert.ok(sent, `${name} at ${sensitivity}: sent ${JSON.stringify(phone.sentSince(mark))}, not ${2 * expected} in all`);
      const arrived = await eventually(`the pointer after the ${name} stroke at ${sensitivity}`, async () => {
        const now = await pointer();
        return Math.abs(now.x - (startX + expected)) <= 2 && now.y === 400 && now;
      });
      travelled[`${name} ${sensitivity}`] = arrived.x - startX;
    }
  }
  // The curve's ends are far apart, and the sensitivity scales both.
  assert.ok(travelled['fast 1'] >= 3 * travelled['slow 1'], JSON.stringify(travelled));
  for (const name of ['slow', 'fast']) {
    assert.ok(Math.abs(travelled[`${name} 2`] - 2 * travelled[`${name} 1`]) <= 3, JSON.stringify(travelled));
  }
  await changeSettings({ pointerSpeed: 1 });
});

test('the scrolling settings turn and scale the wheel the X server sees', async () => {
  const cases = [
    { naturalScrolling: true, scrollSpeed: 1, button: wheel.up, clicks: 5 },
    { naturalScrolling: false, scrollSpeed: 1, button: wheel.down, clicks: 5 },
    { naturalScrolling: false, scrollSpeed: 2, button: wheel.down, clicks: 10 },
    { naturalScrolling: true, scrollSpeed: 0.5, button: wheel.up, clicks: 2 },
  ];
  for (const { naturalScrolling, scrollSpeed, button, clicks } of cases) {
    const label = JSON.stringify({ naturalScrolling, scrollSpeed });
    await changeSettings({ naturalScrolling, scrollSpeed });
    const { x: cx, y: cy } = await phone.center('#touchpad');
    const raw = new RawInput();
    try {
      await raw.listening();
      const mark = phone.sent.length;
      // Two fingers 100 CSS pixels down the touchpad; the desktop turns the
      // wheel once per 20 pixels it is sent.
      await phone.slide([{ x: cx - 30, y: cy - 60 }, { x: cx + 30, y: cy - 60 }], 0, 100);
      await phone.waitForMessage('scrollEnd', mark);
      await raw.settle();
      const other = button === wheel.up ? wheel.down : wheel.up;
      assert.equal(raw.count('RawButtonPress', button), clicks, label);
      assert.equal(raw.count('RawButtonPress', other), 0, label);
    } finally {
      raw.stop();
    }
  }
  await changeSettings({ naturalScrolling: true, scrollSpeed: 1 });
});

test('the settings are shown as they are and survive a reload', async () => {
  const changed = { pointerSpeed: 2.5, scrollSpeed: 0.75, naturalScrolling: false, showButtons: true, keepScreenOn: false };
  await changeSettings(changed);
  assert.equal(await page.locator('#mouse-buttons').isVisible(), true);

  await page.reload();
  await page.locator('#screen-remote').waitFor();
  await eventually('the link', () => page.evaluate(() => document.body.dataset.link === 'up'));
  assert.equal(await page.locator('#mouse-buttons').isVisible(), true, 'the buttons are back');
  assert.deepEqual(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), settingsKey)), changed);

  await openSettings();
  const shown = await page.locator('#settings').evaluate((sheet) => ({
    pointerSpeed: Number(sheet.querySelector('[data-setting="pointerSpeed"]').value),
    scrollSpeed: Number(sheet.querySelector('[data-setting="scrollSpeed"]').value),
    naturalScrolling: sheet.querySelector('[value="natural"]').checked,
    traditional: sheet.querySelector('[value="traditional"]').checked,
    showButtons: sheet.querySelector('[data-setting="showButtons"]').checked,
    keepScreenOn: sheet.querySelector('[data-setting="keepScreenOn"]').checked,
  }));
  assert.deepEqual(shown, { ...changed, traditional: true });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await phone.screenshot(`360x740-settings-${scheme}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await closeSettings();
  await changeSettings({ pointerSpeed: 1, scrollSpeed: 1, naturalScrolling: true, showButtons: false, keepScreenOn: true });
  assert.equal(await page.locator('#mouse-buttons').isVisible(), false);
});

test('the screen is kept on while the remote is connected and the setting allows it', async () => {
  await page.reload();
  await eventually('the link', () => page.evaluate(() => document.body.dataset.link === 'up'));
  const held = () => page.evaluate(heldLocks);
  await eventually('the screen lock', async () => (await held()) === 1);

  await changeSettings({ keepScreenOn: false });
  await eventually('the lock let go by the setting', async () => (await held()) === 0);
  await changeSettings({ keepScreenOn: true });
  await eventually('the lock taken again', async () => (await held()) === 1);

  await phone.tapOn('#disconnect');
  await page.locator('#screen-ended').waitFor();
  await eventually('the lock let go with the link', async () => (await held()) === 0);
  await phone.tapOn('#reconnect');
  await eventually('the link again', () => page.evaluate(() => document.body.dataset.link === 'up'));
  await eventually('the lock taken with the link', async () => (await held()) === 1);
  assert.equal(await page.evaluate(() => window.screenLocks.length), 3, 'one lock each time, none doubled');
});

test('the mouse buttons click, right-click, and drag with the touchpad while the left one is held', async () => {
  await changeSettings({ showButtons: true });
  await phone.screenshot('360x740-mouse-buttons');
  const left = await phone.center('[data-button="left"]');
  const right = await phone.center('[data-button="right"]');
  const pad = await phone.center('#touchpad');
  const raw = new RawInput();
  try {
    await raw.listening();
    let mark = phone.sent.length;
    await phone.tap([left]);
    await phone.waitForMessage('click', mark);
    await phone.tap([right]);
    await phone.waitForMessage('rightClick', mark);
    await raw.settle();
    assert.deepEqual(phone.sentSince(mark).map((m) => m.type), ['click', 'rightClick']);
    assert.equal(raw.count('RawButtonPress', 1), 1);
    assert.equal(raw.count('RawButtonPress', 3), 1);

    // Held until the drag starts, or moved on the touchpad at once: either
    // way the button goes down before the pointer moves, and up at the end.
    for (const held of [true, false]) {
      await run('xdotool', ['mousemove', '300', '300']);
      const before = raw.events().length;
      mark = phone.sent.length;
      await phone.fingers('touchStart', [left]);
      if (held) await phone.waitForMessage('dragStart', mark);
      await phone.fingers('touchStart', [left, pad]);
      for (let step = 1; step <= 10; step += 1) {
        await phone.fingers('touchMove', [left, { x: pad.x + 4 * step, y: pad.y }]);
        await sleep(16);
      }
      await phone.fingers('touchEnd', []);
      await phone.waitForMessage('dragEnd', mark);
      await raw.settle();

      const types = phone.sentSince(mark).map((m) => m.type);
      assert.equal(types[0], 'dragStart', `${held}: ${types}`);
      assert.equal(types.at(-1), 'dragEnd', `${held}: ${types}`);
      assert.ok(types.slice(1, -1).every((type) => type === 'move') && types.length > 2, `${held}: ${types}`);
      const buttons = raw.events().slice(before).filter((event) => event.detail === 1).map((event) => event.kind);
      assert.deepEqual(buttons, ['RawButtonPress', 'RawButtonRelease'], String(held));
      assert.ok((await pointer()).x > 300, 'the dragged thing moved');
    }
  } finally {
    raw.stop();
    await changeSettings({ showButtons: false });
  }
});

test('a drag held on the left button ends and the screen lock goes when the phone is put away', async () => {
  const away = new LifecyclePhone();
  const raw = new RawInput();
  try {
    await away.open(`https://127.0.0.1:${app.port}/`);
    await away.evaluate(`localStorage.setItem('${settingsKey}', JSON.stringify({ showButtons: true }))`);
    await away.onPage('Page.addScriptToEvaluateOnNewDocument', { source: screenLockSpy });
    await away.reload();
    await away.connectAs('Pocket phone');
    // Trusted: put away, it lets go of its link too.
    await app.allowAlways();
    await away.waitForScreen('screen-remote up');
    await sleep(300);

    await away.fingers('touchStart', [await away.center('[data-button="left"]')]);
    await eventually('the button held down', () => raw.count('RawButtonPress', 1) === 1);
    await eventually('the screen lock', async () => (await away.evaluate(heldLocks)) === 1);
    await away.hide();
    await eventually('the button let go', () => raw.count('RawButtonRelease', 1) === 1);
    await eventually('the screen lock let go', async () => (await away.evaluate(heldLocks)) === 0);
    await away.show();
    await away.fingers('touchEnd', []);
    await away.waitForScreen('screen-remote up');
    await eventually('the screen lock taken again', async () => (await away.evaluate(heldLocks)) === 1);
    await raw.settle();
    assert.equal(raw.count('RawButtonPress', 1), 1);
    assert.equal(raw.count('RawButtonRelease', 1), 1);
    assert.deepEqual(away.errors, []);
  } finally {
    raw.stop();
    await away.close();
  }
});

test('the volume and brightness sliders answer the keys a screen reader raises and lowers them with', async () => {
  await phone.tapOn('#tab-media');
  for (const [id, type] of [['volume', 'setVolume'], ['brightness', 'setBrightness']]) {
    const slider = page.locator(`#${id}`);
    await slider.focus();
    const steps = [
      { key: 'Home', level: 0 },
      { key: 'ArrowUp', level: 5 },
      { key: 'ArrowRight', level: 10 },
      { key: 'PageUp', level: 30 },
      { key: 'ArrowDown', level: 25 },
      { key: 'PageDown', level: 5 },
      { key: 'ArrowLeft', level: 0 },
      { key: 'ArrowLeft', level: 0 },
      { key: 'End', level: 100 },
      { key: 'ArrowUp', level: 100 },
    ];
    for (const { key, level } of steps) {
      const mark = phone.sent.length;
      await page.keyboard.press(key);
      const sent = await phone.waitForMessage(type, mark);
      assert.equal(sent.level, level / 100, `${id} ${key}`);
      assert.equal(await slider.getAttribute('aria-valuenow'), String(level), `${id} ${key}`);
      assert.equal(await slider.getAttribute('aria-valuetext'), `${level}%`, `${id} ${key}`);
    }
  }
  await phone.tapOn('#tab-keys');
});

// ---- Names and contrast ----

const namedRoles = new Set(['button', 'checkbox', 'combobox', 'link', 'menuitem', 'radio', 'slider', 'spinbutton', 'switch', 'tab', 'textbox']);

// Every control the page shows, as the browser's accessibility tree gives
// it to a screen reader, without a name.
async function unnamedControls(onPhone) {
  const { nodes } = await onPhone.touch.send('Accessibility.getFullAXTree');
  return nodes
    .filter((node) => !node.ignored && namedRoles.has(node.role?.value) && !String(node.name?.value ?? '').trim())
    .map((node) => `${node.role.value} #${node.backendDOMNodeId}`);
}

// In the page: every shown text, icon and text field's edge whose contrast
// with what it sits on is below what WCAG AA asks, computed from the
// computed styles of the element and of the ones behind it.
function contrastFailures(rootSelector) {
  const parse = (css) => {
    const srgb = /^color\(srgb ([^)]+)\)$/.exec(css);
    if (srgb) {
      const [r, g, b, a = 1] = srgb[1].split(/[\s/]+/).filter(Boolean).map(Number);
      return [r * 255, g * 255, b * 255, a];
    }
    const rgb = /^rgba?\(([^)]+)\)$/.exec(css);
    if (!rgb) throw new Error(`a colour not understood: ${css}`);
    const [r, g, b, a = 1] = rgb[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
  const luminance = (color) => {
    const [r, g, b] = color.slice(0, 3).map((value) => {
      const v = value / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  // What is painted behind an element: its own background and those of the
  // elements it sits in, down to the first opaque one.
  const behind = (element) => {
    const layers = [];
    for (let node = element; node; node = node.parentElement) {
      const color = parse(getComputedStyle(node).backgroundColor);
      if (color[3] > 0) layers.push(color);
      if (color[3] === 1) break;
    }
    return layers.reverse().reduce((below, top) => over(top, below), [255, 255, 255, 1]);
  };
  const opacity = (element) => {
    let product = 1;
    for (let node = element; node; node = node.parentElement) product *= Number(getComputedStyle(node).opacity);
    return product;
  };
  const shown = (element) => element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })
    && element.getClientRects().length > 0;
  const failures = [];
  const check = (element, what, color, needed) => {
    const background = behind(element);
    const painted = over([...color.slice(0, 3), color[3] * opacity(element)], background);
    const found = ratio(painted, background);
    if (found < needed) failures.push(`${what}: ${found.toFixed(2)} < ${needed}`);
  };
  const root = document.querySelector(rootSelector);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const element = text.parentElement;
    if (!text.textContent.trim() || !shown(element) || element.closest('svg')) continue;
    const style = getComputedStyle(element);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    check(element, `"${text.textContent.trim()}"`, parse(style.color), large ? 3 : 4.5);
  }
  for (const icon of root.querySelectorAll('svg.icon')) {
    if (!shown(icon)) continue;
    const owner = icon.closest('[aria-label], button, [id]');
    check(icon.parentElement, `the icon of ${owner?.getAttribute('aria-label') || owner?.id}`, parse(getComputedStyle(icon).color), 3);
  }
  for (const field of root.querySelectorAll('input[type="text"], .mouse-button')) {
    if (!shown(field)) continue;
    check(field.parentElement, `the edge of ${field.id || field.getAttribute('aria-label')}`, parse(getComputedStyle(field).borderTopColor), 3);
  }
  return failures;
}

// Both schemes of what `onPhone` shows now: the sheet alone while it is
// open, since the dimmed page behind it is not read.
async function audit(onPhone, screen) {
  const inSheet = await onPhone.page.evaluate(() => document.getElementById('settings').open);
  for (const scheme of ['light', 'dark']) {
    await onPhone.page.emulateMedia({ colorScheme: scheme });
    await eventually('the colours to settle', () => onPhone.page.evaluate(
      () => document.getAnimations().every((animation) => !(animation instanceof CSSTransition) || animation.playState !== 'running'),
    ));
    assert.deepEqual(await unnamedControls(onPhone), [], `${screen}, ${scheme}: controls without a name`);
    const failures = await onPhone.page.evaluate(contrastFailures, inSheet ? '#settings' : 'body');
    assert.deepEqual(failures, [], `${screen}, ${scheme}: contrast`);
  }
  await onPhone.page.emulateMedia({ colorScheme: 'light' });
}

test('every control has a name and every text, icon and field edge its contrast, on every screen and in both schemes', async () => {
  const other = new Phone();
  try {
    await other.open(`https://127.0.0.1:${app.port}/`);
    await other.page.locator('#screen-setup').waitFor();
    await audit(other, 'setup');
    await other.page.locator('#phone-name').fill('Declined phone');
    await other.tapOn('#connect');
    await other.page.locator('#screen-waiting').waitFor();
    await audit(other, 'waiting');
    await userTakesAMoment(other);
    await app.pressOnPrompt('Return');
    await other.page.locator('#screen-ended').waitFor();
    await audit(other, 'declined');
  } finally {
    await other.close();
  }

  await changeSettings({ showButtons: true });
  try {
    for (const tab of ['keys', 'shortcuts', 'media']) {
      await phone.tapOn(`#tab-${tab}`);
      await audit(phone, `remote, ${tab}`);
    }
    await openSettings();
    await audit(phone, 'settings');
    await closeSettings();
  } finally {
    await changeSettings({ showButtons: false });
    await phone.tapOn('#tab-keys');
  }
});
