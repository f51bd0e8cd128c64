// How long a touch takes to move the pointer: from a finger's move
// dispatched in Debian's Chromium to the motion an XInput2 client sees on the
// X server, one move at a time, over the WebSocket and over the HTTPS
// fallback; beside the floor, an XTEST motion posted by a plain client and
// seen by the same observer, in the same run. Both ends read the monotonic
// clock. Prints p50 and p99 of each road, never a verdict.
//
// Usage: QUILLFERN_APP_PATH=BUILD_DIR/src/app/quillfern node bench/e2e/touch_to_motion.mjs [MOVES]
// Needs what tests/browser/harness.mjs needs (run `npm ci` in tests/browser),
// and BUILD_DIR/bench/x11/motion_watch and motion_post.

import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { Phone, RunningApp, missingFacility, run } from '../../tests/browser/harness.mjs';

const moves = Number(process.argv[2] ?? 1000);
const build = join(dirname(process.env.QUILLFERN_APP_PATH), '..', '..');
const watchPath = join(build, 'bench', 'x11', 'motion_watch');
const postPath = join(build, 'bench', 'x11', 'motion_post');
for (const tool of [watchPath, postPath]) {
  if (!existsSync(tool)) missingFacility(`needs ${tool}: build the bench_motion_watch and bench_motion_post targets`);
}
// A finger's step, in CSS pixels, and how many steps before it turns back,
// so that it stays on the touchpad.
const step = 8;
const stepsPerStroke = 30;
// A motion not seen by then is lost, which ends the run.
const patience = 5000;

const now = () => process.hrtime.bigint();
const milliseconds = (nanoseconds) => Number(nanoseconds) / 1e6;

// The XInput2 client: every motion it saw, and whoever waits for the next.
class MotionWatch {
  async start() {
    this.process = spawn(watchPath, [], { stdio: ['ignore', 'pipe', 'inherit'] });
    this.seen = [];
    this.waiter = null;
    const lines = createInterface({ input: this.process.stdout });
    await new Promise((resolve) => {
      lines.on('line', (line) => {
        if (line === 'ready') {
          resolve();
          return;
        }
        this.seen.push(BigInt(line));
        this.wake();
      });
    });
  }

  wake() {
    if (!this.waiter) return;
    const found = this.seen.find((time) => time > this.waiter.after);
    if (found === undefined) return;
    const { resolve, timer } = this.waiter;
    this.waiter = null;
    clearTimeout(timer);
    resolve(found);
  }

  // The first motion seen after `after`.
  firstAfter(after) {
    this.seen = this.seen.filter((time) => time > after);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('a motion was never seen')), patience);
      this.waiter = { after, resolve, timer };
      this.wake();
    });
  }

  stop() {
    this.process.kill();
  }
}

// Each figure is how long one motion took, in milliseconds: `cause` starts
// it and returns when it has been handed on.
async function measure(watch, cause) {
  const figures = [];
  for (let i = 0; i < moves; i += 1) {
    const start = now();
    await cause(i);
    figures.push(milliseconds((await watch.firstAfter(start)) - start));
  }
  return figures;
}

function percentile(sorted, fraction) {
  return sorted[Math.max(0, Math.ceil(fraction * sorted.length) - 1)];
}

async function floor(watch) {
  const poster = spawn(postPath, [], { stdio: ['pipe', 'ignore', 'inherit'] });
  try {
    return await measure(watch, (i) => {
      poster.stdin.write(i % 2 ? '-1 0\n' : '1 0\n');
    });
  } finally {
    poster.stdin.end();
  }
}

// A phone joins, is allowed on the real prompt, and slides one finger back
// and forth across its touchpad, one move at a time.
async function touches(app, watch, phone, name) {
  await phone.open(`https://127.0.0.1:${app.port}/`);
  const page = phone.page;
  await page.locator('#phone-name').fill(name);
  await phone.tapOn('#connect');
  await app.pressOnPrompt('alt+a');
  await page.locator('#screen-remote').waitFor();
  const box = await page.locator('#touchpad').boundingBox();
  const start = { x: box.x + box.width / 2 - (step * stepsPerStroke) / 2, y: box.y + box.height / 2 };
  let x = start.x;
  // The first move takes the finger past the tap's slop: from then on it
  // moves the pointer.
  await phone.fingers('touchStart', [start]);
  x += 20;
  const first = now();
  await phone.fingers('touchMove', [{ x, y: start.y }]);
  await watch.firstAfter(first);
  try {
    return await measure(watch, async (i) => {
      x += Math.floor(i / stepsPerStroke) % 2 ? -step : step;
      await phone.fingers('touchMove', [{ x, y: start.y }]);
    });
  } finally {
    await phone.fingers('touchEnd', []);
  }
}

const app = new RunningApp();
const watch = new MotionWatch();
const phones = [new Phone(), new Phone({ webSocket: 'closes' })];
try {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
  await watch.start();
  const roads = [
    { name: 'XTest floor', figures: await floor(watch) },
    { name: 'WebSocket', figures: await touches(app, watch, phones[0], 'Bench phone') },
    { name: 'HTTPS fallback', figures: await touches(app, watch, phones[1], 'Bench phone over HTTPS') },
  ];
  console.log(`touch to motion, ${moves} moves each, in ms`);
  console.log('| road | p50 | p99 |');
  console.log('|---|---|---|');
  for (const { name, figures } of roads) {
    const sorted = [...figures].sort((a, b) => a - b);
    console.log(`| ${name} | ${percentile(sorted, 0.5).toFixed(2)} | ${percentile(sorted, 0.99).toFixed(2)} |`);
  }
} finally {
  watch.stop();
  for (const phone of phones) await phone.close();
  await app.dispose();
}
