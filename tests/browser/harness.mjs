// What the browser tests and the resume benchmark share: the real quillfern
// binary on the test display, what the X server saw, and phones in Debian's
// Chromium driven by touch.
//
// Needs: QUILLFERN_APP_PATH, DISPLAY, /usr/bin/chromium, xdotool, xinput,
// stdbuf and playwright-core installed here by `npm ci`. Importing this
// exits 77 (skipped) when one is missing, or fails when
// QUILLFERN_REQUIRE_ALL=1. Screenshots go to QUILLFERN_SCREENSHOT_DIR.

import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

export const run = promisify(execFile);
const chromiumPath = '/usr/bin/chromium';
const skippedExitCode = 77;

export function onPath(tool) {
  try {
    execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

export function missingFacility(reason) {
  if (process.env.QUILLFERN_REQUIRE_ALL === '1') {
    console.error(`required facility missing: ${reason}`);
    process.exit(1);
  }
  console.log(`skipped: ${reason}`);
  process.exit(skippedExitCode);
}

const appPath = process.env.QUILLFERN_APP_PATH;
if (!appPath || !existsSync(appPath)) missingFacility('QUILLFERN_APP_PATH does not name the quillfern binary');
if (!process.env.DISPLAY) missingFacility('needs an X display (DISPLAY)');
if (!existsSync(chromiumPath)) missingFacility(`needs Debian's chromium at ${chromiumPath}`);
for (const tool of ['xdotool', 'xinput', 'stdbuf', 'ss']) {
  if (!onPath(tool)) missingFacility(`needs ${tool}`);
}
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  missingFacility('needs playwright-core: run `npm ci` in tests/browser');
}

const screenshotDir = process.env.QUILLFERN_SCREENSHOT_DIR || tmpdir();

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function eventually(what, probe, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// ---- The desktop ----

async function shownWindows(title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => null);
  return found?.stdout.trim().split('\n').filter(Boolean) ?? [];
}

const promptTitle = 'Quillfern';
// The prompt's "Always allow this phone" box, by its mnemonic.
const alwaysAllowKey = 'alt+w';

// One user's quillfern: its home, data and runtime folder outlive a restart,
// and everything each run printed is kept.
export class RunningApp {
  // `environment` adds to or overrides what the application is started with.
  constructor({ environment = {} } = {}) {
    this.home = mkdtempSync(join(tmpdir(), 'quillfern-browser-home-'));
    this.output = '';
    this.port = 0;
    this.extraEnvironment = environment;
  }

  // Where it keeps its identity and what it remembers.
  get dataFolder() {
    return join(this.home, 'data', 'quillfern');
  }

  environment() {
    const runtime = join(this.home, 'runtime');
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
    // The sound server's socket sits in the test's own runtime folder, which
    // the app no longer shares.
    const soundServer = process.env.XDG_RUNTIME_DIR
      ? { PULSE_SERVER: process.env.PULSE_SERVER || `unix:${join(process.env.XDG_RUNTIME_DIR, 'pulse', 'native')}` }
      : {};
    return {
      ...process.env,
      ...soundServer,
      HOME: this.home,
      XDG_DATA_HOME: join(this.home, 'data'),
      XDG_CONFIG_HOME: join(this.home, 'config'),
      XDG_RUNTIME_DIR: runtime,
      QUILLFERN_PORT: String(this.port),
      LANGUAGE: 'en',
      ...this.extraEnvironment,
    };
  }

  collect(child) {
    const collect = (chunk) => {
      this.output += chunk;
    };
    child.stdout.on('data', collect);
    child.stderr.on('data', collect);
  }

  // A restart keeps the port, so that phones find it where it was.
  async start() {
    if (!this.port) this.port = await freePort();
    const from = this.output.length;
    this.process = spawn(appPath, [], { env: this.environment(), stdio: ['ignore', 'pipe', 'pipe'] });
    this.collect(this.process);
    this.exited = new Promise((resolve) => this.process.once('exit', resolve));
    const match = await eventually('quillfern to listen', () => /listening on port (\d+)/.exec(this.output.slice(from)), 20000);
    this.port = Number(match[1]);
  }

  // Starting it again asks the running one to open its panel.
  async openPanel() {
    const second = spawn(appPath, [], { env: this.environment(), stdio: ['ignore', 'pipe', 'pipe'] });
    this.collect(second);
    await new Promise((resolve) => second.once('exit', resolve));
  }

  // Connections the desktop holds open: every answer to a plain request
  // closes its connection, so these are the phones' links (and attempts).
  async openConnections() {
    const { stdout } = await run('ss', ['-Htn', 'state', 'established', `( sport = :${this.port} )`]);
    return stdout.split('\n').filter(Boolean).length;
  }

  async promptShown() {
    return (await shownWindows(promptTitle)).length > 0;
  }

  // Answers the invitation as a user would, on the real prompt. `first`
  // goes once; the prompt takes Allow only once it has been the active
  // window for a moment, so `keys` go again until it is gone.
  async pressOnPrompt(keys, first = '') {
    const window = await eventually('the invitation prompt', async () => (await shownWindows(promptTitle))[0] || null, 20000);
    await run('xdotool', ['windowfocus', '--sync', window]);
    if (first) await run('xdotool', ['key', '--clearmodifiers', first]);
    await eventually('the prompt to take the answer', async () => {
      await run('xdotool', ['key', '--clearmodifiers', keys]);
      return eventually('the prompt to go', async () => !(await shownWindows(promptTitle)).includes(window), 500).catch(() => false);
    }, 20000);
  }

  async allowAlways() {
    await this.pressOnPrompt('alt+a', alwaysAllowKey);
  }

  async stop() {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGTERM');
      const timer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
  }

  async dispose() {
    await this.stop();
    rmSync(this.home, { recursive: true, force: true });
  }
}

export async function pointer() {
  // xdotool also reads the window under the pointer, and fails when that
  // window goes away as it asks (a test's slides just closed, say).
  const { stdout } = await eventually('the pointer\'s place', () => run('xdotool', ['getmouselocation', '--shell']).catch(() => null));
  return { x: Number(/X=(\d+)/.exec(stdout)[1]), y: Number(/Y=(\d+)/.exec(stdout)[1]) };
}

// Raw button and key events of every device, as the X server saw them.
export class RawInput {
  constructor() {
    this.text = '';
    this.process = spawn('stdbuf', ['-oL', 'xinput', 'test-xi2', '--root'], { stdio: ['ignore', 'pipe', 'ignore'] });
    this.process.stdout.on('data', (chunk) => {
      this.text += chunk;
    });
  }

  events() {
    return this.text
      .split('EVENT type ')
      .map((block) => ({ kind: /\((\w+)\)/.exec(block)?.[1], detail: Number(/detail: (\d+)/.exec(block)?.[1]) }))
      .filter((event) => event.kind?.startsWith('Raw') && event.kind !== 'RawMotion');
  }

  count(kind, detail) {
    return this.events().filter((event) => event.kind === kind && event.detail === detail).length;
  }

  // Resolves once the X server delivers to this listener, which it begins
  // to a moment after it starts: the pointer nudged by a pixel and put back
  // shows as motion, which events() leaves out.
  async listening() {
    const { x, y } = await pointer();
    const left = Math.max(x - 1, 0);
    await eventually('the X server\'s events', async () => {
      // Plain motion stops at any window under the pointer that asks for
      // motion itself, and an absolute move made through XTest raises no
      // raw motion at all; a relative one does, wherever the pointer is.
      await run('xdotool', ['mousemove', String(left), String(y)]);
      await run('xdotool', ['mousemove_relative', '1', '0']);
      await run('xdotool', ['mousemove', String(x), String(y)]);
      return /\(RawMotion\)/.test(this.text);
    });
  }

  // Waits until the stream is quiet, so that nothing is still on its way.
  async settle() {
    let length = -1;
    while (length !== this.text.length) {
      length = this.text.length;
      await sleep(400);
    }
  }

  stop() {
    this.process.kill();
  }
}

// ---- The phone ----

// A user reads the prompt before answering it. By then the page has asked
// the desktop whether its WebSocket upgrade arrived, and waits for the
// answer rather than asking again over HTTPS, as it does after a refusal
// quicker than any user.
// `since` counts the page's requests that came before this connection.
export async function userTakesAMoment(phone, since = 0) {
  await eventually('the page to ask after its upgrade', () => phone.requested.slice(since).includes('/attempt'));
}

const ownAddresses = Object.values(networkInterfaces()).flat()
  .filter((address) => address.family === 'IPv4')
  .map((address) => address.address);

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Nowhere but this machine, by name or by any of its own addresses, one
  // of which the panel's code names.
  `--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost${ownAddresses.map((address) => ` , EXCLUDE ${address}`).join('')}`,
  // The desktop's certificate is its own; the user accepts it once.
  '--ignore-certificate-errors',
  // Whatever the machine's language, a phone speaks English unless its test
  // gives it another.
  '--lang=en-US',
];

const phoneViewport = { width: 360, height: 740 };
// Milliseconds a finger rests at the end of a stroke before it lifts: longer
// than the browser's sign that a finger stopped before lifting.
const strokeRest = 100;

// Browsers that will not open the desktop's secure WebSocket, as some phone
// browsers refuse it to a self-signed certificate, put in place before the
// page's own scripts run. Each counts the WebSockets the page tried.
function unopenedWebSocket(onConstruction) {
  return `window.webSocketsTried = 0;
    window.WebSocket = class extends EventTarget {
      constructor() {
        super();
        window.webSocketsTried += 1;
        ${onConstruction}
      }
      send() { throw new DOMException('Still in CONNECTING state', 'InvalidStateError'); }
      close() {}
    };`;
}

export const refusingWebSockets = {
  throws: unopenedWebSocket(`throw new DOMException('The certificate is not trusted', 'SecurityError');`),
  closes: unopenedWebSocket(`setTimeout(() => {
    this.dispatchEvent(new Event('error'));
    this.dispatchEvent(new CloseEvent('close', { code: 1006 }));
  });`),
  neverOpens: unopenedWebSocket(''),
};

function screenshotPath(name) {
  return join(screenshotDir, `web-remote-${name}.png`);
}

// `webSocket` names one of refusingWebSockets, or leaves the browser's own.
export class Phone {
  constructor({ webSocket = '' } = {}) {
    this.webSocket = webSocket;
  }

  // `locale` is the phone's language, as its browser tells pages.
  async open(url, viewport = phoneViewport, { locale = 'en-US' } = {}) {
    this.profile = mkdtempSync(join(tmpdir(), 'quillfern-browser-profile-'));
    this.context = await chromium.launchPersistentContext(this.profile, {
      executablePath: chromiumPath,
      headless: true,
      args: chromiumArgs,
      viewport,
      locale,
      hasTouch: true,
      isMobile: true,
      deviceScaleFactor: 2,
    });
    if (this.webSocket) await this.context.addInitScript(refusingWebSockets[this.webSocket]);
    this.page = this.context.pages()[0] ?? (await this.context.newPage());
    this.sent = [];
    // What the desktop sent over the WebSocket, each with when it arrived.
    this.received = [];
    // Over HTTPS: each POSTed batch with the token it presented, and the
    // address of every stream and every other request the page made.
    this.posts = [];
    this.streams = [];
    this.requested = [];
    this.sockets = [];
    this.errors = [];
    this.page.on('pageerror', (error) => this.errors.push(String(error)));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push(message.text());
    });
    this.page.on('websocket', (socket) => {
      this.sockets.push(socket.url());
      socket.on('framesent', (frame) => this.sent.push(JSON.parse(frame.payload)));
      socket.on('framereceived', (frame) => this.received.push({ at: Date.now(), reply: JSON.parse(frame.payload) }));
    });
    this.page.on('request', (request) => this.recordRequest(request));
    this.touch = await this.context.newCDPSession(this.page);
    await this.page.goto(url);
  }

  recordRequest(request) {
    const { pathname } = new URL(request.url());
    this.requested.push(pathname);
    if (pathname === '/events') this.streams.push(request.url());
    if (pathname !== '/input' || request.method() !== 'POST') return;
    const body = request.postData() ?? '';
    this.posts.push({ token: request.headers()['x-quillfern-link'], body });
    for (const line of body.split('\n')) if (line) this.sent.push(JSON.parse(line));
  }

  // The messages sent since `mark`, by type.
  sentSince(mark) {
    return this.sent.slice(mark);
  }

  async center(selector) {
    const box = await this.page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
  }

  // `timestamp`, in seconds since the epoch, is when the page is told the
  // fingers were there; the browser's own clock otherwise.
  async fingers(type, points, timestamp = undefined) {
    await this.touch.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: points.map((point, id) => ({ x: point.x, y: point.y, id })),
      timestamp,
    });
  }

  // One finger from `from` along (dx, dy) in `steps` equal moves, `interval`
  // milliseconds apart by the touch events' own clock, which the page takes
  // the finger's speed from: however fast the browser takes them, the page
  // sees exactly this speed. `holdFirst` milliseconds pass before the first
  // move. The finger rests a moment before it lifts, as it does at the end
  // of a move on a touchpad; lifted while moving fast, the browser would
  // take it for a fling and swallow the next tap to stop it. The stroke
  // returns once its last time has passed, so that the events after it come
  // later by that clock too.
  async stroke(from, dx, dy, { steps, interval, holdFirst = 0 }) {
    const start = Date.now();
    const at = (step) => start + holdFirst + step * interval;
    const lift = at(steps) + strokeRest;
    await this.fingers('touchStart', [from], start / 1000);
    if (holdFirst) await sleep(holdFirst);
    for (let step = 1; step <= steps; step += 1) {
      await this.fingers('touchMove', [{ x: from.x + (dx * step) / steps, y: from.y + (dy * step) / steps }], at(step) / 1000);
    }
    await this.fingers('touchEnd', [], lift / 1000);
    await eventually('the stroke\'s time to pass', () => Date.now() > lift);
  }

  // Fingers down at `from`, moved together by (dx, dy) in `steps`, then lifted.
  async slide(from, dx, dy, { steps = 10, holdFirst = 0 } = {}) {
    await this.fingers('touchStart', from);
    if (holdFirst) await sleep(holdFirst);
    for (let step = 1; step <= steps; step += 1) {
      await this.fingers('touchMove', from.map((p) => ({ x: p.x + (dx * step) / steps, y: p.y + (dy * step) / steps })));
      await sleep(16);
    }
    await this.fingers('touchEnd', []);
  }

  async tap(points) {
    await this.fingers('touchStart', points);
    await sleep(40);
    await this.fingers('touchEnd', []);
  }

  async tapOn(selector) {
    const { x: cx, y: cy } = await this.center(selector);
    await this.tap([{ x: cx, y: cy }]);
  }

  async waitForMessage(type, mark = 0) {
    return eventually(`a "${type}" message`, () => this.sentSince(mark).find((message) => message.type === type));
  }

  async screenshot(name) {
    await this.page.screenshot({ path: screenshotPath(name) });
  }

  async close() {
    await this.context?.close();
    if (this.profile) rmSync(this.profile, { recursive: true, force: true });
  }
}

// A phone whose page can be put away: hidden, frozen, resumed and shown
// again. Playwright keeps every page it drives visible (it emulates focus,
// which counts as showing the page), so this one speaks the DevTools
// protocol to its own Chromium.
export class LifecyclePhone {
  async open(url) {
    this.profile = mkdtempSync(join(tmpdir(), 'quillfern-browser-profile-'));
    this.browser = spawn(chromiumPath, [...chromiumArgs, '--remote-debugging-pipe', `--user-data-dir=${this.profile}`, 'about:blank'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
    });
    this.exited = new Promise((resolve) => this.browser.once('exit', resolve));
    this.nextId = 0;
    this.answers = new Map();
    this.unread = '';
    // The address of every WebSocket the page opened, and the path of every
    // other request.
    this.sockets = [];
    this.requested = [];
    this.console = [];
    this.errors = [];
    this.browser.stdio[4].on('data', (chunk) => this.receive(chunk));
    const { targetInfos } = await eventually('the browser', () => this.call('Target.getTargets').catch(() => null));
    this.targetId = targetInfos.find((target) => target.type === 'page').targetId;
    ({ sessionId: this.session } = await this.call('Target.attachToTarget', { targetId: this.targetId, flatten: true }));
    ({ windowId: this.windowId } = await this.call('Browser.getWindowForTarget', { targetId: this.targetId }));
    for (const domain of ['Page', 'Runtime', 'Network']) await this.onPage(`${domain}.enable`);
    await this.onPage('Emulation.setDeviceMetricsOverride', { ...phoneViewport, deviceScaleFactor: 2, mobile: true });
    await this.onPage('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await this.goto(url);
  }

  receive(chunk) {
    this.unread += chunk;
    for (let end = this.unread.indexOf('\0'); end >= 0; end = this.unread.indexOf('\0')) {
      const message = JSON.parse(this.unread.slice(0, end));
      this.unread = this.unread.slice(end + 1);
      const answer = this.answers.get(message.id);
      if (answer) {
        this.answers.delete(message.id);
        if (message.error) answer.reject(new Error(`${message.error.message}`));
        else answer.resolve(message.result);
      } else {
        this.event(message.method, message.params);
      }
    }
  }

  event(method, params) {
    switch (method) {
      case 'Network.webSocketCreated':
        this.sockets.push(params.url);
        break;
      case 'Network.requestWillBeSent':
        this.requested.push(new URL(params.request.url).pathname);
        break;
      case 'Runtime.consoleAPICalled':
        this.console.push(params.args.map((arg) => arg.value ?? arg.description ?? '').join(' '));
        break;
      case 'Runtime.exceptionThrown':
        this.errors.push(params.exceptionDetails.exception?.description ?? params.exceptionDetails.text);
        break;
      default:
        break;
    }
  }

  call(method, params = {}, sessionId = undefined) {
    this.nextId += 1;
    const id = this.nextId;
    return new Promise((resolve, reject) => {
      this.answers.set(id, { resolve, reject });
      this.browser.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    });
  }

  onPage(method, params = {}) {
    return this.call(method, params, this.session);
  }

  async goto(url) {
    await this.onPage('Page.navigate', { url });
    await this.waitFor('the page to load', `document.readyState === 'complete' && location.href !== 'about:blank'`);
  }

  async reload() {
    await this.onPage('Page.reload');
    await this.waitFor('the page to load again', `document.readyState === 'complete'`);
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.onPage('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  waitFor(what, expression, timeout = 10000) {
    return eventually(what, () => this.evaluate(expression), timeout);
  }

  // The screen the page shows, with the link's state on the remote.
  async shown() {
    return this.evaluate(`[document.body.dataset.screen, document.body.dataset.link, document.body.dataset.ending].join(' ')`);
  }

  async waitForScreen(expected, timeout = 10000) {
    await eventually(`"${expected}"`, async () => (await this.shown()).startsWith(expected), timeout);
  }

  async center(selector) {
    return this.evaluate(`(() => {
      const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    })()`);
  }

  async fingers(type, points) {
    await this.onPage('Input.dispatchTouchEvent', { type, touchPoints: points.map((point, id) => ({ ...point, id })) });
  }

  async tapOn(selector) {
    const point = await this.center(selector);
    await this.fingers('touchStart', [point]);
    await sleep(40);
    await this.fingers('touchEnd', []);
  }

  async slide(from, dx, dy, steps = 10) {
    await this.fingers('touchStart', [from]);
    for (let step = 1; step <= steps; step += 1) {
      await this.fingers('touchMove', [{ x: from.x + (dx * step) / steps, y: from.y + (dy * step) / steps }]);
      await sleep(16);
    }
    await this.fingers('touchEnd', []);
  }

  // Names the phone on the first screen and connects.
  async connectAs(name) {
    await this.waitForScreen('screen-setup');
    await this.evaluate(`document.getElementById('phone-name').value = ${JSON.stringify(name)}`);
    await this.tapOn('#connect');
  }

  async windowState(windowState) {
    await this.call('Browser.setWindowBounds', { windowId: this.windowId, bounds: { windowState } });
  }

  async hide() {
    await this.windowState('minimized');
  }

  // A page hidden by a freeze sits in a window that is still open: only a
  // window restored from the minimized state shows its page again.
  async show() {
    await this.windowState('minimized');
    await this.windowState('normal');
  }

  // Freezing hides the page first, as a phone does when it locks.
  async freeze() {
    await this.onPage('Page.setWebLifecycleState', { state: 'frozen' });
  }

  async resume() {
    await this.onPage('Page.setWebLifecycleState', { state: 'active' });
  }

  async colorScheme(scheme) {
    await this.onPage('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
  }

  async screenshot(name) {
    const { data } = await this.onPage('Page.captureScreenshot', { format: 'png' });
    writeFileSync(screenshotPath(name), Buffer.from(data, 'base64'));
  }

  async close() {
    if (this.browser && this.browser.exitCode === null && this.browser.signalCode === null) {
      const timer = setTimeout(() => this.browser.kill('SIGKILL'), 5000);
      this.call('Browser.close').catch(() => {});
      await this.exited;
      clearTimeout(timer);
    }
    // Its helper processes may still be letting go of the profile.
    if (this.profile) rmSync(this.profile, { recursive: true, force: true, maxRetries: 10 });
  }
}
