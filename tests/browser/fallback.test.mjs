// The web remote in a browser that will not open the desktop's secure
// WebSocket: the page joins over HTTPS instead (a stream of events down,
// POSTed batches up) and everything behaves as over the WebSocket. Against
// the real quillfern binary on the test display; what the page sent is read
// off its POSTs, what the desktop did off the X server.
//
// Needs what harness.mjs needs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { Phone, RawInput, RunningApp, eventually, pointer, run } from './harness.mjs';

const fallbackKey = 'quillfern.fallback';
// X keycodes on the us layout the test display starts with.
const keycodes = { h: 43, e: 26, l: 46, o: 32, ' ': 65 };
const day = 24 * 60 * 60 * 1000;

const app = new RunningApp();
const phones = [];
// The phone the later tests drive, joined over HTTPS.
let phone = null;

async function newPhone(webSocket) {
  const opened = new Phone({ webSocket });
  phones.push(opened);
  await opened.open(`https://127.0.0.1:${app.port}/`);
  return opened;
}

async function connectAs(opened, name) {
  const page = opened.page;
  await page.locator('#phone-name').fill(name);
  await opened.tapOn('#connect');
  await page.locator('#screen-waiting').waitFor();
}

async function linkState(opened) {
  return opened.page.evaluate(() => [document.body.dataset.screen, document.body.dataset.link,
    document.getElementById('link-state').textContent].join(' '));
}

async function waitForLinkState(opened, expected) {
  await eventually(`"${expected}"`, async () => (await linkState(opened)) === expected, 20000);
}

// Statuses the page is refused by design are logged by the browser; nothing
// else may be.
function unexpectedErrors(opened) {
  return opened.errors.filter((error) => !/Failed to load resource|EventSource's response/.test(error));
}

function postStatus(opened, token, body) {
  return opened.page.evaluate(async ({ token: presented, body: lines }) => {
    const headers = { 'Content-Type': 'text/plain' };
    if (presented !== null) headers['X-Quillfern-Link'] = presented;
    const answer = await fetch('/input', { method: 'POST', headers, body: lines, cache: 'no-store' });
    return answer.status;
  }, { token, body });
}

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
});

after(async () => {
  for (const opened of phones) await opened.close();
  await app.dispose();
});

test('a browser that refuses the WebSocket joins over HTTPS after the prompt, and remembers it', async () => {
  const refusals = [
    { webSocket: 'throws', name: 'Throwing phone' },
    { webSocket: 'neverOpens', name: 'Patient phone' },
    { webSocket: 'closes', name: 'Fallback phone' },
  ];
  for (const { webSocket, name } of refusals) {
    const opened = await newPhone(webSocket);
    await connectAs(opened, name);
    await app.pressOnPrompt('alt+a');
    await waitForLinkState(opened, 'screen-remote up Connected over HTTPS');
    await opened.waitForMessage('requestMediaState');
    assert.equal(opened.streams.length, 1, webSocket);
    assert.match(opened.streams[0], /\/events\?name=[^&]+&attempt=[A-Za-z0-9_-]{22}$/, webSocket);
    assert.equal(await opened.page.evaluate(() => window.webSocketsTried), 1, webSocket);
    assert.ok(Number(await opened.page.evaluate((key) => localStorage.getItem(key), fallbackKey)) > 0, webSocket);
    assert.deepEqual(unexpectedErrors(opened), [], webSocket);
    phone = opened;
  }
  // The one that never opened asked the desktop whether its upgrade arrived.
  assert.ok(phones[1].requested.includes('/attempt'));
  await phone.screenshot('360x740-fallback');
  for (const opened of phones.slice(0, 2)) await opened.tapOn('#disconnect');

  // The next connection goes straight to HTTPS.
  const mark = phone.streams.length;
  await phone.page.reload();
  await phone.page.locator('#screen-waiting').waitFor();
  await app.pressOnPrompt('alt+a');
  await waitForLinkState(phone, 'screen-remote up Connected over HTTPS');
  assert.equal(await phone.page.evaluate(() => window.webSocketsTried), 0);
  assert.equal(phone.streams.length, mark + 1);
});

test('moves, taps and typed text reach the X server whole and in order', async () => {
  await run('xdotool', ['mousemove', '400', '300']);
  let mark = phone.sent.length;
  const { x: cx, y: cy } = await phone.center('#touchpad');
  await phone.slide([{ x: cx - 40, y: cy - 40 }], 60, 40, { steps: 12 });
  // The desktop moves the pointer by half of what it is sent, once it has
  // all of it.
  await eventually('the pointer to arrive', async () => {
    const moves = phone.sentSince(mark);
    const now = await pointer();
    return moves.length > 0
      && Math.abs(now.x - 400 - moves.reduce((sum, m) => sum + m.dx, 0) / 2) < 1
      && Math.abs(now.y - 300 - moves.reduce((sum, m) => sum + m.dy, 0) / 2) < 1;
  });
  assert.ok(phone.sentSince(mark).every((message) => message.type === 'move'), JSON.stringify(phone.sentSince(mark)));

  const raw = new RawInput();
  try {
    await raw.listening();
    mark = phone.sent.length;
    await phone.tap([{ x: cx, y: cy }]);
    await phone.waitForMessage('click', mark);

    // Typed at once, most of it waits for the POST in flight.
    await phone.tapOn('#type-field');
    mark = phone.sent.length;
    const text = 'hello hello';
    await phone.page.keyboard.type(text);
    await eventually('every keystroke', () => phone.sentSince(mark).length === text.length);
    await raw.settle();

    assert.deepEqual(phone.sentSince(mark), Array.from(text, (char) => ({ type: 'keystroke', char })));
    assert.equal(raw.count('RawButtonPress', 1), 1);
    assert.equal(raw.count('RawButtonRelease', 1), 1);
    const presses = raw.events().filter((event) => event.kind === 'RawKeyPress').map((event) => event.detail);
    assert.deepEqual(presses, Array.from(text, (char) => keycodes[char]));
  } finally {
    raw.stop();
    await phone.page.locator('#type-field').blur();
  }
});

test('the desktop\'s replies come down the stream', async () => {
  const page = phone.page;
  // The answer to the requestMediaState sent on joining.
  await eventually('the desktop\'s brightness', () => page.evaluate(() => !document.getElementById('brightness').classList.contains('unknown')));

  await phone.tapOn('#tab-shortcuts');
  const mark = phone.sent.length;
  await phone.tapOn('[data-event="cmdPaste"]');
  await phone.waitForMessage('cmdPaste', mark);
  const toast = page.locator('#toast.shown');
  await toast.waitFor();
  assert.match(await toast.textContent(), /Pasted on the computer|No text on the clipboard/);
  await phone.tapOn('#tab-keys');
});

test('an idle phone keeps its link with empty batches', async () => {
  const mark = phone.posts.length;
  // Past the desktop's 15 s of silence.
  await eventually('four keep-alives', () => phone.posts.slice(mark).filter((post) => post.body === '').length >= 4, 30000);
  assert.deepEqual(phone.posts.slice(mark).map((post) => post.body), ['', '', '', '']);
  assert.equal(await linkState(phone), 'screen-remote up Connected over HTTPS');

  const raw = new RawInput();
  try {
    await raw.listening();
    const { x: cx, y: cy } = await phone.center('#touchpad');
    await phone.tap([{ x: cx, y: cy }]);
    await eventually('the click on the X server', () => raw.count('RawButtonRelease', 1) === 1);
  } finally {
    raw.stop();
  }
});

test('POSTs without the token of a live link are refused and never reach the X server', async () => {
  // A link that ended: its token is worthless.
  const gone = await newPhone('closes');
  await connectAs(gone, 'Short-lived phone');
  await app.pressOnPrompt('alt+a');
  await waitForLinkState(gone, 'screen-remote up Connected over HTTPS');
  await gone.waitForMessage('requestMediaState');
  await gone.tapOn('#disconnect');
  await gone.page.locator('#screen-ended').waitFor();
  const endedToken = gone.posts[0].token;
  assert.match(endedToken, /^[A-Za-z0-9_-]{43}$/);

  const body = '{"type":"move","dx":200,"dy":200}\n{"type":"click"}\n{"type":"keystroke","char":"h"}';
  const presented = [
    { what: 'no token', token: null },
    { what: 'a made-up token', token: randomBytes(32).toString('base64url') },
    { what: 'the token of an ended link', token: endedToken },
  ];
  await run('xdotool', ['mousemove', '400', '300']);
  const raw = new RawInput();
  try {
    await raw.listening();
    for (const { what, token } of presented) {
      assert.equal(await postStatus(phone, token, body), 403, what);
    }
    await raw.settle();
    assert.deepEqual(raw.events(), []);
    assert.deepEqual(await pointer(), { x: 400, y: 300 });
  } finally {
    raw.stop();
  }
  // The phone that owns a live link was not disturbed.
  assert.equal(await linkState(phone), 'screen-remote up Connected over HTTPS');
});

test('a message over the desktop\'s limit ends the link for good, as over the WebSocket, and none of it is typed', async () => {
  const greedy = await newPhone('closes');
  await connectAs(greedy, 'Greedy phone');
  // Trusted, it would come back by itself after a link that merely dropped.
  await app.allowAlways();
  await waitForLinkState(greedy, 'screen-remote up Connected over HTTPS');
  await eventually('the credential', () => greedy.page.evaluate(() => localStorage.getItem('quillfern.credential')));
  const raw = new RawInput();
  try {
    await raw.listening();
    // One keystroke message of 70 000 characters, past the 64 KiB a message
    // may have.
    await greedy.page.evaluate(() => {
      const field = document.getElementById('type-field');
      field.value = 'h'.repeat(70000);
      field.dispatchEvent(new Event('input'));
    });
    await greedy.page.locator('#screen-ended').waitFor();
    assert.equal(await greedy.page.evaluate(() => document.body.dataset.ending), 'dropped');
    await raw.settle();
    assert.deepEqual(raw.events(), []);
  } finally {
    raw.stop();
  }
  assert.equal(greedy.posts.at(-1).body.length > 64 * 1024, true);
});

test('a phone declined over HTTPS is told so', async () => {
  const declined = await newPhone('closes');
  await connectAs(declined, 'Stranger');
  // Decline is the prompt's default button.
  await app.pressOnPrompt('Return');
  await declined.page.locator('#screen-ended').waitFor();
  assert.equal(await declined.page.evaluate(() => document.body.dataset.ending), 'declined');
  assert.equal(declined.streams.length, 1);
});

test('a WebSocket held for the user\'s answer is waited for; a remembered fallback goes straight to HTTPS for a day', async () => {
  const kept = await newPhone('');
  await connectAs(kept, 'Kept phone');
  // Two seconds on, the page asks whether its upgrade reached the desktop,
  // which holds it until the user answers.
  await eventually('the attempt probe', () => kept.requested.includes('/attempt'));
  await app.allowAlways();
  await waitForLinkState(kept, 'screen-remote up Connected');
  await eventually('the credential', () => kept.page.evaluate(() => localStorage.getItem('quillfern.credential')));
  assert.deepEqual(kept.streams, []);
  assert.equal(kept.sockets.length, 1);
  assert.match(kept.sockets[0], /\/session\?name=[^&]+&attempt=[A-Za-z0-9_-]{22}$/);

  const ages = [
    { age: 0, state: 'screen-remote up Connected over HTTPS', sockets: 1, remembered: true },
    { age: 2 * day, state: 'screen-remote up Connected', sockets: 2, remembered: false },
    { age: 60 * 1000, state: 'screen-remote up Connected over HTTPS', sockets: 2, remembered: true },
  ];
  for (const { age, state, sockets, remembered } of ages) {
    await kept.page.evaluate(({ key, when }) => localStorage.setItem(key, String(when)), { key: fallbackKey, when: Date.now() - age });
    await kept.page.reload();
    await waitForLinkState(kept, state);
    assert.equal(kept.sockets.length, sockets, `${age}`);
    assert.equal(Boolean(await kept.page.evaluate((key) => localStorage.getItem(key), fallbackKey)), remembered, `${age}`);
  }
  // The credential admitted it over HTTPS as over the WebSocket.
  assert.match(kept.streams.at(-1), /&credential=[^&]+&attempt=/);
  assert.equal(await app.promptShown(), false);
});

test('a desktop that quits drops the link as it drops a WebSocket, and a trusted phone comes back', async () => {
  const kept = phones.at(-1);
  const sockets = kept.sockets.length;
  await app.stop();
  await phone.page.locator('#screen-ended').waitFor();
  assert.equal(await phone.page.evaluate(() => document.body.dataset.ending), 'dropped');
  await waitForLinkState(kept, 'screen-remote reconnecting Reconnecting…');

  await app.start();
  await waitForLinkState(kept, 'screen-remote up Connected over HTTPS');
  assert.equal(await app.promptShown(), false);
  assert.equal(kept.sockets.length, sockets);
  for (const opened of [phone, kept]) assert.deepEqual(unexpectedErrors(opened), []);
});
