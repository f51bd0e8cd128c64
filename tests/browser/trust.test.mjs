// Approving a phone once: the panel's code pairs it, "Always allow" keeps
// it, and a trusted phone comes back by itself after a reload, a freeze or
// being put away; one the computer forgot is told so. Against the real
// quillfern binary on the test display, with the panel's code read off the
// screen by a QR reader we did not write.
//
// Needs what harness.mjs needs, plus zbarimg and QUILLFERN_SCREEN_GRAB_PATH.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { LifecyclePhone, RunningApp, eventually, missingFacility, onPath, pointer, run, userTakesAMoment } from './harness.mjs';

const grabPath = process.env.QUILLFERN_SCREEN_GRAB_PATH;
if (!grabPath || !existsSync(grabPath)) missingFacility('QUILLFERN_SCREEN_GRAB_PATH does not name quillfern-screen-grab');
if (!onPath('zbarimg')) missingFacility('needs zbarimg (zbar-tools) to read the panel\'s code');

const panelTitle = 'Quillfern panel';
const credentialKey = 'quillfern.credential';

const app = new RunningApp();
const phones = [];
// Every pairing secret and credential the desktop handed out, none of which
// may reach its output.
const secrets = [];
let firstCode = '';
let secondCode = '';
let keptPhone = null;

async function newPhone(url) {
  const phone = new LifecyclePhone();
  phones.push(phone);
  await phone.open(url);
  return phone;
}

async function codesOnScreen() {
  const shot = join(app.home, 'screen.png');
  await run(grabPath, [shot]);
  // zbarimg exits 4 when it finds no code.
  const found = await run('zbarimg', ['--quiet', '--raw', shot]).catch(() => null);
  return found?.stdout.trim().split('\n').filter(Boolean) ?? [];
}

async function panelCode(other = '') {
  return eventually('the panel\'s code', async () => (await codesOnScreen()).find((code) => code !== other), 20000);
}

async function panelShown() {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${panelTitle}$`]).catch(() => null);
  return Boolean(found?.stdout.trim());
}

// Escape closes it. Without a tray it is an ordinary window, which keeps
// no hold on the keyboard once a prompt has come and gone, so the user
// brings it to the front first.
async function closePanel() {
  await eventually('the panel to close', async () => {
    if (!(await panelShown())) return true;
    await run('xdotool', ['search', '--onlyvisible', '--name', `^${panelTitle}$`, 'windowfocus', '--sync']);
    await run('xdotool', ['key', 'Escape']);
    return false;
  });
}

function secretOf(code) {
  return new URL(code).hash.slice('#pair='.length);
}

function credentialOf(phone) {
  return phone.evaluate(`localStorage.getItem('${credentialKey}')`);
}

// A slide on the touchpad lands on the X server.
async function movesPointer(phone) {
  await run('xdotool', ['mousemove', '400', '300']);
  const { x, y } = await phone.center('#touchpad');
  await phone.slide({ x: x - 20, y }, 40, 0);
  await eventually('the pointer to move', async () => (await pointer()).x > 400);
}

async function assertPrompted(phone) {
  await phone.waitForScreen('screen-waiting');
  await eventually('the prompt', () => app.promptShown());
}

before(async () => {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
});

after(async () => {
  for (const phone of phones) await phone.close();
  await app.dispose();
});

test('the panel\'s code admits a phone without a prompt, and the panel shows a new one', async () => {
  await app.openPanel();
  firstCode = await panelCode();
  assert.match(firstCode, /^https:\/\/[^/#]+\/#pair=[A-Za-z0-9_-]{43}$/);
  secrets.push(secretOf(firstCode));

  const phone = await newPhone(firstCode);
  // Out of the address bar before anything else happens.
  assert.equal(await phone.evaluate('location.href'), firstCode.slice(0, firstCode.indexOf('#')));
  await phone.connectAs('Paired phone');
  await phone.waitForScreen('screen-remote up');
  assert.equal(await app.promptShown(), false);
  const credential = await eventually('the credential', () => credentialOf(phone));
  secrets.push(credential);
  assert.equal(phone.sockets.length, 1);
  assert.equal(new URL(phone.sockets[0]).searchParams.get('pair'), secretOf(firstCode));

  secondCode = await panelCode(firstCode);
  assert.notEqual(secretOf(secondCode), secretOf(firstCode));
  secrets.push(secretOf(secondCode));

  // The secret lived in memory only, and the credential is never shown.
  const kept = await phone.evaluate('JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage })');
  assert.equal(kept.includes(secretOf(firstCode)), false);
  assert.equal((await phone.evaluate('document.documentElement.outerHTML')).includes(credential), false);
  assert.equal(phone.console.some((line) => line.includes(credential)), false);
  await movesPointer(phone);
  assert.deepEqual(phone.errors, []);
  await phone.close();
});

test('a used code, or one from a closed panel, meets the prompt', async () => {
  const again = await newPhone(firstCode);
  await again.connectAs('Second phone');
  await assertPrompted(again);
  await userTakesAMoment(again);
  await app.pressOnPrompt('Return');
  await again.waitForScreen('screen-ended');
  assert.match(await again.shown(), /declined$/);
  await closePanel();

  const late = await newPhone(secondCode);
  await late.connectAs('Late phone');
  await assertPrompted(late);
  await userTakesAMoment(late);
  await app.pressOnPrompt('Return');
  await late.waitForScreen('screen-ended');
  assert.equal(await credentialOf(late), null);
});

test('a phone allowed always comes back without a prompt after a reload, a freeze and being put away', async () => {
  keptPhone = await newPhone(`https://127.0.0.1:${app.port}/`);
  const phone = keptPhone;
  await phone.connectAs('Kept phone');
  await phone.waitForScreen('screen-waiting');
  await app.allowAlways();
  await phone.waitForScreen('screen-remote up');
  const credential = await eventually('the credential', () => credentialOf(phone));
  secrets.push(credential);

  await phone.reload();
  await phone.waitForScreen('screen-remote up');
  assert.equal(await app.promptShown(), false);

  await phone.freeze();
  await eventually('no link while frozen', async () => (await app.openConnections()) === 0);
  await phone.resume();
  await phone.show();
  await phone.waitForScreen('screen-remote up');
  await movesPointer(phone);

  await phone.hide();
  await eventually('no link while hidden', async () => (await app.openConnections()) === 0);
  assert.equal(await phone.evaluate('document.visibilityState'), 'hidden');
  await phone.show();
  await phone.waitForScreen('screen-remote up');
  await movesPointer(phone);
  assert.equal(await app.promptShown(), false);
  // Every connection after the prompt presented the credential.
  const [, ...later] = phone.sockets;
  assert.ok(later.length >= 3 && later.every((address) => new URL(address).searchParams.get('credential') === credential));
  assert.deepEqual(phone.errors, []);
});

test('a phone the computer forgot is told so, and asking again raises the prompt', async () => {
  const phone = keptPhone;
  const store = join(app.dataFolder, 'trusted-phones.json');
  assert.ok(existsSync(store), 'the trusted phones are kept beside the identity');
  await app.stop();
  await phone.waitForScreen('screen-remote reconnecting');
  await phone.screenshot('360x740-reconnecting');
  rmSync(store);

  await app.start();
  // It tries again with growing pauses, up to half a minute.
  await phone.waitForScreen('screen-ended', 60000);
  assert.match(await phone.shown(), /untrusted$/);
  assert.equal(await phone.evaluate(`document.getElementById('ended-title').textContent`),
    'This computer no longer trusts this phone');
  await phone.screenshot('360x740-untrusted');
  await phone.colorScheme('dark');
  await phone.screenshot('360x740-untrusted-dark');
  await phone.colorScheme('light');

  await phone.tapOn('#reconnect');
  await assertPrompted(phone);
  await app.pressOnPrompt('alt+a');
  await phone.waitForScreen('screen-remote up');
  assert.equal(await credentialOf(phone), null);
});

test('neither a pairing secret nor a credential reaches the application\'s output', () => {
  assert.ok(secrets.length >= 4, `${secrets.length} secrets`);
  assert.ok(app.output.includes('listening on port'));
  for (const secret of secrets) assert.equal(app.output.includes(secret), false);
});
