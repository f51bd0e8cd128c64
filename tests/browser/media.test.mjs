// The Media tab in Debian's Chromium against the real quillfern binary and a
// real player: mpv with its MPRIS plugin, on a session bus of the test's
// own, playing a short generated track into the tests' null sink.
//
// Needs what harness.mjs needs, and mpv, mpv-mpris, ffmpeg, dbus-daemon and
// gdbus.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Phone, RunningApp, eventually, missingFacility, onPath, run, sleep } from './harness.mjs';

const mprisPlugin = '/usr/lib/mpv-mpris/mpris.so';
for (const tool of ['mpv', 'ffmpeg', 'dbus-daemon', 'gdbus']) {
  if (!onPath(tool)) missingFacility(`needs ${tool}`);
}
if (!existsSync(mprisPlugin)) missingFacility("needs mpv's MPRIS plugin (mpv-mpris)");

const track = { title: 'Quiet Fern', artist: 'The Testers', album: 'Null Sink', length: 30 };
const mpvName = 'org.mpris.MediaPlayer2.mpv';
const folder = mkdtempSync(join(tmpdir(), 'quillfern-media-'));
const children = [];

async function startBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(daemon);
  let printed = '';
  daemon.stdout.on('data', (chunk) => {
    printed += chunk;
  });
  return eventually('the bus address', () => printed.includes('\n') && printed.trim());
}

async function makeTrack() {
  const cover = join(folder, 'cover.png');
  const path = join(folder, 'track.mp3');
  const ffmpeg = (args) => run('ffmpeg', ['-loglevel', 'error', '-y', ...args]);
  await ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=640x640:rate=1', '-frames:v', '1', cover]);
  await ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=440:duration=${track.length}`, '-i', cover,
    '-map', '0:a', '-map', '1:v', '-c:a', 'libmp3lame', '-b:a', '64k', '-c:v', 'mjpeg',
    '-disposition:v', 'attached_pic', '-id3v2_version', '3',
    '-metadata', `title=${track.title}`, '-metadata', `artist=${track.artist}`, '-metadata', `album=${track.album}`, path]);
  return path;
}

function startPlayer(path) {
  const mpv = spawn('mpv', ['--no-config', `--script=${mprisPlugin}`, '--ao=pulse', '--vo=null', '--no-terminal',
    '--idle=no', '--loop-file=inf', path], { stdio: 'ignore' });
  children.push(mpv);
  return mpv;
}

async function mpvProperty(name) {
  const { stdout } = await run('gdbus', ['call', '--session', '-d', mpvName, '-o', '/org/mpris/MediaPlayer2',
    '-m', 'org.freedesktop.DBus.Properties.Get', 'org.mpris.MediaPlayer2.Player', name]);
  return stdout;
}

const app = new RunningApp();
let phone;

async function joinPhone(locale) {
  const joining = new Phone();
  await joining.open(`https://127.0.0.1:${app.port}/`, undefined, { locale });
  const page = joining.page;
  await page.locator('#screen-setup').waitFor();
  await page.locator('#phone-name').fill('Media phone');
  await page.locator('#connect').click();
  await app.pressOnPrompt('alt+a');
  await page.locator('#screen-remote').waitFor();
  await page.locator('#tab-media').click();
  return joining;
}

before(async () => {
  process.env.DBUS_SESSION_BUS_ADDRESS = await startBus();
  startPlayer(await makeTrack());
  await eventually('mpv on the bus', () => mpvProperty('PlaybackStatus').then((s) => s.includes('Playing'), () => false));
  await app.start();
  phone = await joinPhone('en-US');
});

after(async () => {
  await phone?.close();
  await app.dispose();
  for (const child of children) child.kill();
  rmSync(folder, { recursive: true, force: true });
});

test('the Media tab shows the track, its artwork and the real state', async () => {
  const page = phone.page;
  const card = page.locator('#now-playing');
  await card.waitFor();
  await eventually('the title', async () => (await page.locator('.np-title').textContent()) === track.title);
  assert.equal(await page.locator('.np-artist').textContent(), track.artist);
  assert.equal(await page.locator('.np-length').textContent(), '0:30');
  await eventually('the artwork', async () => (await page.locator('.np-art').getAttribute('src'))?.startsWith('data:image/jpeg;base64,'));
  assert.equal(await page.locator('.np-play').getAttribute('aria-label'), 'Pause');
  // The media keys give way to the player's own buttons.
  assert.equal(await page.locator('#media-keys').isHidden(), true);
  assert.equal(await page.locator('.np-players').isHidden(), true);
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await sleep(100);
    await phone.screenshot(`360x740-${scheme}-now-playing`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(phone.errors, []);
});

test('play and pause follow mpv both ways', async () => {
  const page = phone.page;
  await phone.tapOn('.np-play');
  await eventually('mpv to pause', async () => (await mpvProperty('PlaybackStatus')).includes('Paused'));
  await eventually('the button to offer play', async () => (await page.locator('.np-play').getAttribute('aria-label')) === 'Play');

  await run('gdbus', ['call', '--session', '-d', mpvName, '-o', '/org/mpris/MediaPlayer2', '-m', 'org.mpris.MediaPlayer2.Player.Play']);
  await eventually('the button to offer pause', async () => (await page.locator('.np-play').getAttribute('aria-label')) === 'Pause');
});

test('dragging the position bar seeks mpv', async () => {
  const page = phone.page;
  await page.locator('.np-bar').scrollIntoViewIfNeeded();
  const bar = await page.locator('.np-bar').boundingBox();
  const y = bar.y + bar.height / 2;
  const inset = 14;
  const at = (fraction) => bar.x + inset + fraction * (bar.width - 2 * inset);
  const mark = phone.sent.length;
  await phone.fingers('touchStart', [{ x: at(0.1), y }]);
  for (const fraction of [0.3, 0.5, 0.7]) {
    await phone.fingers('touchMove', [{ x: at(fraction), y }]);
    await sleep(30);
  }
  await phone.fingers('touchEnd', []);

  const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className, { x: at(0.5), y });
  const seeks = phone.sentSince(mark).filter((message) => message.type === 'playerSeek');
  assert.equal(seeks.length, 1, `one seek, when the finger lifts (${hit}, ${JSON.stringify(phone.sentSince(mark))})`);
  assert.equal(seeks[0].player, mpvName);
  assert.ok(Math.abs(seeks[0].position - 0.7 * track.length) < 1, `${seeks[0].position}`);
  await eventually('mpv at the asked position', async () => {
    const microseconds = Number(/int64 (\d+)/.exec(await mpvProperty('Position'))?.[1]);
    return Math.abs(microseconds / 1e6 - 0.7 * track.length) < 1.5;
  });
});

test('while a track plays the desktop sends the phone almost nothing', async () => {
  const seconds = 5;
  const from = Date.now();
  await sleep(seconds * 1000);
  const replies = phone.received.filter((entry) => entry.at >= from).map((entry) => entry.reply.action);
  const counts = {};
  for (const action of replies) counts[action] = (counts[action] ?? 0) + 1;
  console.log(`what the desktop sent in ${seconds} s of playing: ${JSON.stringify(counts)}`);
  assert.ok((counts.nowPlaying ?? 0) <= seconds * 4, JSON.stringify(counts));
});

test('the Media tab in another language', async () => {
  const french = await joinPhone('fr-FR');
  try {
    const page = french.page;
    await eventually('the title', async () => (await page.locator('.np-title').textContent()) === track.title);
    await eventually('the artwork', async () => (await page.locator('.np-art').getAttribute('src'))?.startsWith('data:'));
    assert.equal(await page.locator('.np-play').getAttribute('aria-label'), 'Pause');
    assert.equal(await page.locator('#now-playing').getAttribute('aria-label'), 'En cours de lecture');
    await french.screenshot('360x740-fr-now-playing');
  } finally {
    await french.close();
  }
});
