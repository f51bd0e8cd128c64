// The user's own shortcut tiles in Debian's Chromium against the real
// quillfern binary on the test display: the tiles of the user's file on the
// phone's Shortcuts tab, the chord a tap on one posts as the X server saw
// it, and a damaged file set aside with the application running on.
//
// Needs what harness.mjs needs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Phone, RawInput, RunningApp, eventually, run } from './harness.mjs';

// X keycodes on the us layout the test display starts with.
const x = { controlLeft: 37, altLeft: 64, t: 28, f5: 71 };
// Virtual key codes, as the tiles' file keeps them.
const virtualKey = { t: 0x11, f5: 0x60 };
// A name may hold anything printable, markup too, within its 40 characters.
const markup = '<img src=x onerror="hacked=1">&amp;';

// Puts `content` where the application keeps the tiles, before it starts.
function keepTiles(app, content) {
  const folder = join(app.home, 'config', 'quillfern');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, 'shortcut-tiles.json');
  writeFileSync(path, content);
  chmodSync(path, 0o600);
  return folder;
}

async function keysDown() {
  const { stdout } = await run('xinput', ['query-state', 'Virtual core XTEST keyboard']);
  return [...stdout.matchAll(/key\[(\d+)\]=down/g)].map((match) => Number(match[1]));
}

function keyTrail(raw) {
  return raw.events()
    .filter((event) => /^RawKey(Press|Release)$/.test(event.kind))
    .map((event) => `${event.kind.endsWith('Press') ? '+' : '-'}${event.detail}`);
}

const app = new RunningApp();
const phone = new Phone();

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  keepTiles(app, JSON.stringify({
    version: 1,
    tiles: [
      { id: 3, name: 'Terminal', modifiers: ['control', 'alt'], key: virtualKey.t },
      { id: 8, name: markup, modifiers: [], key: virtualKey.f5 },
    ],
  }));
  await app.start();
  await phone.open(`https://127.0.0.1:${app.port}/`);
  await phone.page.locator('#screen-setup').waitFor();
  await phone.tapOn('#phone-name');
  await phone.page.keyboard.type('Tile phone');
  await phone.tapOn('#connect');
  await app.pressOnPrompt('alt+a');
  await phone.page.locator('#screen-remote').waitFor();
  await phone.tapOn('#tab-shortcuts');
});

after(async () => {
  await phone.close();
  await app.dispose();
});

test('the tiles of the user\'s file show on the Shortcuts tab, by name and as text', async () => {
  const tiles = phone.page.locator('#user-tiles [data-tile]');
  await eventually('the tiles', async () => (await tiles.count()) === 2);
  assert.deepEqual(await tiles.evaluateAll((buttons) => buttons.map((b) => [b.dataset.tile, b.textContent])),
    [['3', 'Terminal'], ['8', markup]]);
  // A name is shown as the user wrote it, never run as markup.
  assert.equal(await phone.page.locator('#user-tiles img').count(), 0);
  assert.equal(await phone.page.evaluate(() => window.hacked), undefined);
  // The chord stays on the desktop.
  const reply = phone.received.map((entry) => entry.reply).find((r) => r.action === 'shortcuts');
  assert.deepEqual(reply.tiles, [{ id: 3, name: 'Terminal' }, { id: 8, name: markup }]);
  await phone.screenshot('shortcuts-user-tiles');
});

test('a tap on a tile posts its chord and leaves no key down', async () => {
  const raw = new RawInput();
  try {
    await raw.settle();
    const mark = phone.sent.length;
    // The user's tiles follow the fixed ones, below the fold of the tab.
    await phone.page.locator('#user-tiles [data-tile="3"]').scrollIntoViewIfNeeded();
    await phone.tapOn('#user-tiles [data-tile="3"]');
    await eventually('the chord', async () => keyTrail(raw).length === 6);
    await raw.settle();
    assert.deepEqual(phone.sentSince(mark), [{ type: 'pressTile', tile: 3 }]);
    assert.deepEqual(keyTrail(raw), [
      `+${x.controlLeft}`, `+${x.altLeft}`, `+${x.t}`, `-${x.t}`, `-${x.altLeft}`, `-${x.controlLeft}`,
    ]);
    assert.deepEqual(await keysDown(), []);
  } finally {
    raw.stop();
  }
});

test('a damaged tiles file is set aside and the application runs on without tiles', async () => {
  const damaged = new RunningApp();
  const other = new Phone();
  try {
    const folder = keepTiles(damaged, '{"version":1,"tiles":[{"id":1,"name":"x","modifiers":["control"],"key":');
    await damaged.start();
    assert.match(damaged.output, /the shortcut tiles file .* is damaged; it was moved to .*shortcut-tiles\.json\.damaged-/);
    assert.deepEqual(readdirSync(folder).filter((name) => name.startsWith('shortcut-tiles.json')).length, 1);
    assert.ok(readdirSync(folder).some((name) => name.startsWith('shortcut-tiles.json.damaged-')));

    await other.open(`https://127.0.0.1:${damaged.port}/`);
    await other.page.locator('#screen-setup').waitFor();
    await other.tapOn('#phone-name');
    await other.page.keyboard.type('Second phone');
    await other.tapOn('#connect');
    await damaged.pressOnPrompt('alt+a');
    await other.page.locator('#screen-remote').waitFor();
    await eventually('the shortcuts reply', () => other.received.some((entry) => entry.reply.action === 'shortcuts'));
    const reply = other.received.map((entry) => entry.reply).find((r) => r.action === 'shortcuts');
    assert.deepEqual(reply.tiles, []);
    assert.equal(await other.page.locator('#user-tiles').isHidden(), true);
  } finally {
    await other.close();
    await damaged.dispose();
  }
});
