// The web remote's Computer tab in Debian's Chromium against the real
// quillfern binary: power actions against a stand-in logind and GNOME
// session manager on a bus of the test's own (the real logind cannot run
// here), and links against a default browser that this test registers, a
// desktop entry whose program writes down each address it is asked to open.
//
// Needs what harness.mjs needs, dbus-daemon, xdg-open and the stand-in
// (QUILLFERN_LOGIND_STAND_IN_PATH).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Phone, RunningApp, eventually, missingFacility, onPath, sleep } from './harness.mjs';

const standInPath = process.env.QUILLFERN_LOGIND_STAND_IN_PATH;
if (!standInPath || !existsSync(standInPath)) missingFacility('QUILLFERN_LOGIND_STAND_IN_PATH does not name the stand-in');
for (const tool of ['dbus-daemon', 'xdg-open']) {
  if (!onPath(tool)) missingFacility(`needs ${tool}`);
}

const folder = mkdtempSync(join(tmpdir(), 'quillfern-computer-'));

// A bus of the test's own, without the machine's service files, so that
// nothing but the stand-in answers on it.
async function startBus() {
  const config = join(folder, 'bus.conf');
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let printed = '';
  daemon.stdout.on('data', (chunk) => {
    printed += chunk;
  });
  const address = await eventually('the bus address', () => printed.includes('\n') && printed.trim(), 10000);
  return { daemon, address };
}

// logind and the session manager; each call that would act is one line.
class StandIn {
  constructor(address, options) {
    this.lines = [];
    let partial = '';
    this.process = spawn(standInPath, options, {
      env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: address, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.process.stdout.on('data', (chunk) => {
      partial += chunk;
      const lines = partial.split('\n');
      partial = lines.pop();
      this.lines.push(...lines);
    });
  }

  async ready() {
    await eventually('the stand-in logind', () => this.lines.includes('ready'));
  }

  calls(since = 0) {
    return this.lines.slice(since).filter((line) => line !== 'ready');
  }
}

// The user's default browser, as the desktop's mimeapps.list names it.
function registerBrowser(app) {
  const opened = join(folder, 'opened');
  const program = join(folder, 'browser');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(program, 0o755);
  const applications = join(app.home, 'data', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'quillfern-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  mkdirSync(join(app.home, 'config'), { recursive: true });
  writeFileSync(join(app.home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=quillfern-test-browser.desktop\nx-scheme-handler/https=quillfern-test-browser.desktop\n');
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

const bus = await startBus();
// This machine cannot restart: logind says so, and the page must not offer it.
const standIn = new StandIn(bus.address, ['--can-reboot', 'no']);
const app = new RunningApp({
  environment: {
    DBUS_SYSTEM_BUS_ADDRESS: bus.address,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    // xdg-open's own road to the default browser, whatever desktop the
    // machine runs.
    XDG_CURRENT_DESKTOP: '',
    DESKTOP_SESSION: '',
  },
});
const browserOpened = registerBrowser(app);
const phone = new Phone();
let origin = '';

before(async () => {
  await standIn.ready();
  await app.start();
  origin = `https://127.0.0.1:${app.port}`;
  await phone.open(`${origin}/`);
  const page = phone.page;
  await page.locator('#screen-setup').waitFor();
  await phone.tapOn('#phone-name');
  await page.keyboard.type('Sofa phone');
  await phone.tapOn('#connect');
  await app.allowAlways();
  await page.locator('#screen-remote').waitFor();
  await phone.tapOn('#tab-computer');
});

after(async () => {
  await phone.close();
  await app.dispose();
  standIn.process.kill();
  bus.daemon.kill();
  rmSync(folder, { recursive: true, force: true });
});

const shownTiles = (page) => page.locator('[data-power]:not([hidden])').evaluateAll((tiles) => tiles.map((tile) => tile.dataset.power));

// A toast from an earlier tap may still be showing: waits for the one that
// says `pattern`.
async function toastSays(page, pattern) {
  await eventually(`a toast saying ${pattern}`, async () => {
    const toast = page.locator('#toast.shown');
    return (await toast.count()) > 0 && pattern.test(await toast.textContent());
  });
}

test('the tab shows the power actions the computer offers and hides the others', async () => {
  assert.deepEqual(await eventually('the offered actions', async () => {
    const shown = await shownTiles(phone.page);
    return shown.length ? shown : null;
  }), ['lockScreen', 'suspend', 'logOut', 'powerOff']);
  assert.equal(await phone.page.locator('#power-none').isHidden(), true);
});

test('locking takes one tap and no confirmation', async () => {
  const since = standIn.lines.length;
  await phone.tapOn('[data-power="lockScreen"]');
  await eventually('the lock', () => standIn.calls(since).includes('Lock'));
  assert.equal(await phone.page.locator('#power-confirm').evaluate((dialog) => dialog.open), false);
  await toastSays(phone.page, /screen is locked/);
});

test('suspend asks on the phone, and a cancel sends nothing and calls nothing', async () => {
  const page = phone.page;
  const since = standIn.lines.length;
  const mark = phone.sent.length;
  await phone.tapOn('[data-power="suspend"]');
  const dialog = page.locator('#power-confirm');
  await dialog.waitFor();
  assert.equal(await page.locator('#power-confirm-title').textContent(), 'Put the computer to sleep?');
  assert.equal(await page.locator('#power-confirm-yes').textContent(), 'Sleep');
  await phone.screenshot('360x740-light-confirm');

  await phone.tapOn('#power-confirm-no');
  await eventually('the sheet to close', async () => !(await dialog.evaluate((element) => element.open)));
  await sleep(1000);
  assert.deepEqual(phone.sentSince(mark), []);
  assert.deepEqual(standIn.calls(since), []);
});

// The phone asks, the desktop answers with what confirms it, the phone
// sends that back, and only then does the desktop call.
test('each confirmed action makes its one call', async () => {
  const cases = [
    { action: 'suspend', calls: ['CanSuspend', 'Suspend true'], toast: /going to sleep/ },
    { action: 'powerOff', calls: ['CanPowerOff', 'PowerOff true'], toast: /shutting down/ },
    { action: 'logOut', calls: ['Logout 1'], toast: /Logging out/ },
  ];
  for (const { action, calls, toast } of cases) {
    const since = standIn.lines.length;
    const mark = phone.sent.length;
    await phone.tapOn(`[data-power="${action}"]`);
    await phone.page.locator('#power-confirm').waitFor();
    await phone.tapOn('#power-confirm-yes');
    await eventually(`the ${action} calls`, () => standIn.calls(since).length === calls.length);
    await toastSays(phone.page, toast);
    await sleep(300);
    assert.deepEqual(standIn.calls(since), calls, action);
    const sent = phone.sentSince(mark).filter((message) => message.type === action);
    assert.equal(sent.length, 2, action);
    assert.deepEqual(sent[0], { type: action });
    assert.match(sent[1].char, /^[A-Za-z0-9_-]{22}$/);
  }
});

test('a pasted web address opens once in the default browser', async () => {
  const page = phone.page;
  const address = 'https://example.org/recipes?dish=soup&lang=en#step-2';
  await page.locator('#link-field').fill(address);
  await phone.tapOn('#open-link');
  await toastSays(page, /Opened on the computer/);
  await eventually('the browser to be started', () => browserOpened().length > 0);
  await sleep(500);
  assert.deepEqual(browserOpened(), [address]);
});

test('an address that is no web page is refused with a reason and opens nothing', async () => {
  const page = phone.page;
  const before = browserOpened().length;
  await page.locator('#link-field').fill('file:///etc/passwd');
  await phone.tapOn('#open-link');
  await toastSays(page, /Only web addresses/);
  await sleep(500);
  assert.equal(browserOpened().length, before);
});

test('a page shared to the installed remote waits in the field for a tap', async () => {
  const page = phone.page;
  const before = browserOpened().length;
  await page.goto(`${origin}/?title=Soup&text=${encodeURIComponent('Look at this https://example.org/shared-soup')}`);
  await page.locator('#screen-remote').waitFor();
  assert.equal(await page.locator('#tab-computer').getAttribute('aria-selected'), 'true');
  assert.equal(await page.locator('#link-field').inputValue(), 'https://example.org/shared-soup');
  assert.equal(new URL(page.url()).search, '');
  await sleep(1000);
  assert.equal(browserOpened().length, before);

  await phone.tapOn('#open-link');
  await eventually('the shared page to open', () => browserOpened().length === before + 1);
  assert.equal(browserOpened().at(-1), 'https://example.org/shared-soup');
});

test('the tab looks right, light and dark', async () => {
  const page = phone.page;
  await eventually('the offered actions', async () => (await shownTiles(page)).length > 0);
  await page.locator('#link-field').fill('https://example.org/recipes');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await sleep(100);
    const overflow = await page.evaluate(() => ({
      wide: document.documentElement.scrollWidth > innerWidth,
      tall: document.documentElement.scrollHeight > innerHeight,
    }));
    assert.deepEqual(overflow, { wide: false, tall: false }, scheme);
    await phone.screenshot(`360x740-${scheme}-computer`);
    await phone.tapOn('[data-power="powerOff"]');
    await page.locator('#power-confirm').waitFor();
    await sleep(300);
    await phone.screenshot(`360x740-${scheme}-confirm-power-off`);
    await phone.tapOn('#power-confirm-no');
    await eventually('the sheet to close', async () => !(await page.locator('#power-confirm').evaluate((dialog) => dialog.open)));
  }
  await page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(phone.errors, []);
});
