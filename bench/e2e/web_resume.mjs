// How soon a trusted phone's touchpad works again: for a phone allowed
// always, the time from its page being shown again after a lifecycle freeze
// to the first move landing on the X server, with a finger already sliding
// as a user's would be; and, measured in the page, from its being shown to
// its link being up. Prints each figure, the median and the worst, never a
// verdict.
//
// Usage: QUILLFERN_APP_PATH=BUILD_DIR/src/app/quillfern node bench/e2e/web_resume.mjs [RESUMES]
// Needs what tests/browser/harness.mjs needs (run `npm ci` in tests/browser).

import { performance } from 'node:perf_hooks';
import { LifecyclePhone, RunningApp, eventually, pointer, run } from '../../tests/browser/harness.mjs';

const resumes = Number(process.argv[2] ?? 20);
const start = { x: 400, y: 300 };
// Each step is past the touchpad's tap slop, so the first one is a move.
const step = { x: 10, y: 12 };
const steps = 25;

// Slides a finger across the touchpad, again from the top whenever it
// reaches the bottom, until the pointer leaves where it was put.
async function slideUntilThePointerMoves(phone, corner) {
  for (;;) {
    await phone.fingers('touchStart', [corner]);
    for (let i = 1; i <= steps; i += 1) {
      await phone.fingers('touchMove', [{ x: corner.x + i * step.x, y: corner.y + i * step.y }]);
      const now = await pointer();
      if (now.x !== start.x || now.y !== start.y) {
        await phone.fingers('touchEnd', []);
        return;
      }
    }
    await phone.fingers('touchEnd', []);
  }
}

function median(sorted) {
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function report(what, figures) {
  const sorted = [...figures].sort((a, b) => a - b);
  console.log(`${what}, over ${figures.length} resumes of a trusted phone:`);
  console.log(`  each:   ${figures.map((value) => value.toFixed(1)).join(' ')}`);
  console.log(`  median: ${median(sorted).toFixed(1)} ms`);
  console.log(`  worst:  ${sorted.at(-1).toFixed(1)} ms`);
}

// The page's own clock: when it was last shown, and when its link next came
// up after that.
const watchTheLink = `(() => {
  window.resumeMarks = {};
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') resumeMarks.shown = performance.now();
  });
  new MutationObserver(() => {
    if (document.body.dataset.link === 'up' && resumeMarks.shown && !resumeMarks.up) resumeMarks.up = performance.now();
  }).observe(document.body, { attributes: true, attributeFilter: ['data-link'] });
})()`;

const app = new RunningApp();
const phone = new LifecyclePhone();
try {
  await run('setxkbmap', ['us']).catch(() => {});
  await app.start();
  await phone.open(`https://127.0.0.1:${app.port}/`);
  await phone.connectAs('Bench phone');
  await phone.waitForScreen('screen-waiting');
  await app.allowAlways();
  await phone.waitForScreen('screen-remote up');
  await eventually('the credential', () => phone.evaluate(`localStorage.getItem('quillfern.credential')`));
  const corner = await phone.evaluate(`(() => {
    const box = document.getElementById('touchpad').getBoundingClientRect();
    return { x: box.x + 20, y: box.y + 20 };
  })()`);

  await phone.evaluate(watchTheLink);

  const landings = [];
  const links = [];
  for (let i = 0; i < resumes; i += 1) {
    await phone.freeze();
    await eventually('the link to close', async () => (await app.openConnections()) === 0);
    await phone.resume();
    await phone.evaluate('resumeMarks = {}');
    await run('xdotool', ['mousemove', String(start.x), String(start.y)]);
    const shown = performance.now();
    await phone.show();
    await slideUntilThePointerMoves(phone, corner);
    landings.push(performance.now() - shown);
    await phone.waitForScreen('screen-remote up');
    links.push(await phone.evaluate('resumeMarks.up - resumeMarks.shown'));
  }

  report('shown again to the first move on the X server', landings);
  report('shown again to the link up, in the page', links);
  console.log(`prompts shown: ${(await app.promptShown()) ? 'yes' : 'none'}`);
} finally {
  await phone.close();
  await app.dispose();
}
