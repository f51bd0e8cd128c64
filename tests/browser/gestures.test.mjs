// What the touchpad's fingers mean, in node alone: touches with their own
// timestamps go in, actions come out, and the recogniser's waits run on a
// scheduler whose time the test sets, so each edge is met to the millisecond.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GestureRecogniser, touchTiming } from '../../resources/web/gestures.js';

const { tapSlop, tapLongest, doubleTapWindow, doubleTapReach, holdToDrag } = touchTiming;

// setTimeout and clearTimeout on a clock that moves only when told.
class ManualScheduler {
  constructor() {
    this.now = 0;
    this.timers = new Map();
    this.nextId = 1;
  }

  setTimeout(run, delay) {
    const id = this.nextId++;
    this.timers.set(id, { run, due: this.now + delay });
    return id;
  }

  clearTimeout(id) {
    this.timers.delete(id);
  }

  // Runs what falls due up to `time`, in order.
  advanceTo(time) {
    for (;;) {
      const due = [...this.timers.entries()].filter(([, timer]) => timer.due <= time)
        .sort(([, a], [, b]) => a.due - b.due)[0];
      if (!due) break;
      const [id, timer] = due;
      this.timers.delete(id);
      this.now = timer.due;
      timer.run();
    }
    this.now = time;
  }
}

// A touchpad with one script of touches: each step is
// [time, 'down' | 'move' | 'up' | 'cancel', id, x, y]; afterwards the clock
// runs on to `until`. Returns the actions, moves and scrolls summed up.
function play(steps, { until } = {}) {
  const scheduler = new ManualScheduler();
  const actions = [];
  const pad = new GestureRecogniser({ scheduler, act: (action) => actions.push(action) });
  for (const [time, kind, id, x = 0, y = 0] of steps) {
    scheduler.advanceTo(time);
    const touch = { id, x, y, time };
    if (kind === 'down') pad.down(touch);
    else if (kind === 'move') pad.move(touch);
    else pad.up(touch, kind === 'up');
  }
  const last = steps.at(-1)[0];
  scheduler.advanceTo(until ?? last + 10 * doubleTapWindow);
  return {
    actions, pad, scheduler,
    get types() {
      return actions.map(({ type }) => type);
    },
  };
}

const sum = (actions, type, axis) => actions.filter((action) => action.type === type)
  .reduce((total, action) => total + action[axis], 0);

test('taps click once the double tap\'s window has passed, two quick close taps double-click', () => {
  const cases = [
    { name: 'a tap', steps: [[0, 'down', 1], [100, 'up', 1]], types: ['click'] },
    { name: 'the longest tap', steps: [[0, 'down', 1], [tapLongest, 'up', 1]], types: ['click'] },
    { name: 'too long for a tap', steps: [[0, 'down', 1], [tapLongest + 1, 'up', 1]], types: [] },
    { name: 'a tap within the slop', steps: [[0, 'down', 1], [50, 'move', 1, tapSlop, 0], [100, 'up', 1, tapSlop, 0]], types: ['click'] },
    { name: 'a cancelled touch', steps: [[0, 'down', 1], [100, 'cancel', 1]], types: [] },
    {
      name: 'a double tap',
      steps: [[0, 'down', 1], [80, 'up', 1], [200, 'down', 2, 5, 5], [260, 'up', 2, 5, 5]],
      types: ['doubleClick'],
    },
    {
      name: 'the second tap just within the window',
      steps: [[0, 'down', 1], [80, 'up', 1], [80 + doubleTapWindow - 50, 'down', 2], [80 + doubleTapWindow - 1, 'up', 2]],
      types: ['doubleClick'],
    },
    {
      name: 'the second tap just after the window',
      steps: [[0, 'down', 1], [80, 'up', 1], [80 + doubleTapWindow - 50, 'down', 2], [80 + doubleTapWindow + 1, 'up', 2]],
      types: ['click', 'click'],
    },
    {
      name: 'the second tap too far away',
      steps: [[0, 'down', 1], [80, 'up', 1], [200, 'down', 2, doubleTapReach + 1, 0], [260, 'up', 2, doubleTapReach + 1, 0]],
      types: ['click', 'click'],
    },
    {
      name: 'the second tap at the reach',
      steps: [[0, 'down', 1], [80, 'up', 1], [200, 'down', 2, doubleTapReach, 0], [260, 'up', 2, doubleTapReach, 0]],
      types: ['doubleClick'],
    },
    {
      name: 'three quick taps',
      steps: [[0, 'down', 1], [50, 'up', 1], [100, 'down', 2], [150, 'up', 2], [200, 'down', 3], [250, 'up', 3]],
      types: ['doubleClick', 'click'],
    },
  ];
  for (const { name, steps, types } of cases) assert.deepEqual(play(steps).types, types, name);
});

test('a tap\'s click waits for the window, and goes out first when something else follows', () => {
  const waiting = play([[0, 'down', 1], [80, 'up', 1]], { until: 80 + doubleTapWindow - 1 });
  assert.deepEqual(waiting.types, [], 'still waiting for a second tap');
  waiting.scheduler.advanceTo(80 + doubleTapWindow);
  assert.deepEqual(waiting.types, ['click']);

  const thenMoved = play([[0, 'down', 1], [80, 'up', 1], [150, 'down', 2], [170, 'move', 2, 30, 0], [200, 'up', 2, 30, 0]]);
  assert.deepEqual(thenMoved.types, ['click', 'move', 'moveEnd'], 'the click comes before the move');

  const thenHeld = play([[0, 'down', 1], [80, 'up', 1], [150, 'down', 2], [150 + holdToDrag + 10, 'up', 2]]);
  assert.deepEqual(thenHeld.types, ['click', 'dragStart', 'dragEnd'], 'the click comes before the drag');
});

test('a finger held still drags until the last finger is lifted', () => {
  const cases = [
    { name: 'held just too briefly', steps: [[0, 'down', 1], [holdToDrag - 1, 'up', 1]], types: [] },
    { name: 'held', steps: [[0, 'down', 1], [holdToDrag, 'up', 1]], types: ['dragStart', 'dragEnd'] },
    {
      name: 'held, then moved',
      steps: [[0, 'down', 1], [holdToDrag + 10, 'move', 1, 3, 0], [holdToDrag + 20, 'move', 1, 50, 0], [holdToDrag + 30, 'up', 1, 50, 0]],
      types: ['dragStart', 'move', 'move', 'dragEnd'],
    },
    {
      name: 'a second finger during the drag',
      steps: [[0, 'down', 1], [500, 'down', 2], [520, 'move', 2, 40, 0], [540, 'up', 2], [600, 'up', 1]],
      types: ['dragStart', 'dragEnd'],
    },
    { name: 'cancelled', steps: [[0, 'down', 1], [500, 'cancel', 1]], types: ['dragStart', 'dragEnd'] },
    { name: 'moved first', steps: [[0, 'down', 1], [50, 'move', 1, 20, 0], [holdToDrag + 50, 'up', 1, 20, 0]], types: ['move', 'moveEnd'] },
  ];
  for (const { name, steps, types } of cases) assert.deepEqual(play(steps).types, types, name);

  const drag = play([[0, 'down', 1]], { until: holdToDrag });
  assert.deepEqual(drag.types, ['dragStart'], 'the drag starts at the hold, before any lift');
});

test('a finger that travels beyond the slop moves the pointer by all it travelled, at its speed', () => {
  const { actions, types } = play([
    [0, 'down', 1, 100, 100],
    [10, 'move', 1, 105, 100],
    [20, 'move', 1, 112, 100],
    [30, 'move', 1, 130, 90],
    [40, 'up', 1, 130, 90],
  ]);
  assert.deepEqual(types, ['move', 'move', 'moveEnd']);
  assert.equal(sum(actions, 'move', 'dx'), 30);
  assert.equal(sum(actions, 'move', 'dy'), -10);
  assert.ok(actions[0].speed > 0, 'the first move has the speed of the travel so far');
});

test('two fingers scroll by the travel of their middle, and two quick ones right-click', () => {
  const scroll = play([
    [0, 'down', 1, 100, 100],
    [20, 'down', 2, 140, 100],
    [40, 'move', 1, 100, 120],
    [40, 'move', 2, 140, 120],
    [60, 'move', 1, 100, 140],
    [60, 'move', 2, 140, 140],
    [80, 'up', 1, 100, 140],
    [90, 'move', 2, 140, 200],
    [100, 'up', 2, 140, 200],
  ]);
  assert.deepEqual(scroll.types.filter((type) => type !== 'scroll'), ['scrollEnd'], 'no click, no pointer motion');
  assert.equal(sum(scroll.actions, 'scroll', 'dy'), 40, 'the middle went down 40 px; the finger left behind scrolls no more');
  assert.equal(sum(scroll.actions, 'scroll', 'dx'), 0);

  const cases = [
    { name: 'a quick two-finger tap', steps: [[0, 'down', 1], [20, 'down', 2], [100, 'up', 2], [110, 'up', 1]], types: ['rightClick'] },
    {
      name: 'the longest two-finger tap',
      steps: [[0, 'down', 1], [20, 'down', 2], [20 + tapLongest, 'up', 2], [400, 'up', 1]],
      types: ['rightClick'],
    },
    { name: 'two fingers held', steps: [[0, 'down', 1], [20, 'down', 2], [21 + tapLongest, 'up', 2], [400, 'up', 1]], types: [] },
    { name: 'two fingers taken away', steps: [[0, 'down', 1], [20, 'down', 2], [100, 'cancel', 2], [110, 'cancel', 1]], types: [] },
    {
      name: 'a second finger after a move',
      steps: [[0, 'down', 1], [10, 'move', 1, 20, 0], [30, 'down', 2, 60, 0], [80, 'up', 2, 60, 0], [90, 'up', 1, 20, 0]],
      types: ['move', 'rightClick'],
    },
    {
      name: 'a third finger',
      steps: [[0, 'down', 1], [10, 'down', 2], [20, 'down', 3], [30, 'move', 3, 0, 200], [50, 'up', 3], [60, 'up', 2], [70, 'up', 1]],
      types: ['rightClick'],
    },
    {
      name: 'a two-finger tap after a tap',
      steps: [[0, 'down', 1], [50, 'up', 1], [100, 'down', 2], [110, 'down', 3], [150, 'up', 3], [160, 'up', 2]],
      types: ['click', 'rightClick'],
    },
  ];
  for (const { name, steps, types } of cases) assert.deepEqual(play(steps).types, types, name);
});

test('every finger taken away at once ends what they hold, and nothing starts after', () => {
  const cases = [
    { name: 'a drag', steps: [[0, 'down', 1]], at: holdToDrag + 10, types: ['dragStart', 'dragEnd'] },
    { name: 'a hold not yet a drag', steps: [[0, 'down', 1]], at: holdToDrag - 10, types: [] },
    { name: 'a move', steps: [[0, 'down', 1], [10, 'move', 1, 20, 0]], at: 20, types: ['move', 'moveEnd'] },
    {
      name: 'a scroll',
      steps: [[0, 'down', 1, 0, 0], [10, 'down', 2, 40, 0], [20, 'move', 1, 0, 30]],
      at: 30,
      types: ['scroll', 'scrollEnd'],
    },
    { name: 'a quick two-finger touch', steps: [[0, 'down', 1], [10, 'down', 2]], at: 20, types: [] },
    { name: 'a finger after a tap', steps: [[0, 'down', 1], [50, 'up', 1], [100, 'down', 2]], at: 120, types: ['click'] },
  ];
  for (const { name, steps, at, types } of cases) {
    const played = play(steps, { until: at });
    played.pad.cancelAll();
    played.pad.up({ id: 1, x: 0, y: 0, time: at + 10 }, true);
    played.pad.up({ id: 2, x: 0, y: 0, time: at + 10 }, true);
    played.scheduler.advanceTo(at + 10 * doubleTapWindow);
    assert.deepEqual(played.types, types, name);
  }
});

test('a reset forgets the fingers and the waiting click without a word', () => {
  const waiting = play([[0, 'down', 1], [50, 'up', 1]], { until: 100 });
  waiting.pad.reset();
  waiting.scheduler.advanceTo(2000);
  assert.deepEqual(waiting.types, [], 'the waiting click is dropped');
  assert.equal(waiting.scheduler.timers.size, 0);

  const held = play([[0, 'down', 1]], { until: 100 });
  held.pad.reset();
  held.scheduler.advanceTo(2000);
  held.pad.up({ id: 1, x: 0, y: 0, time: 2000 }, true);
  assert.deepEqual(held.types, [], 'no drag starts and the old finger ends nothing');

  held.pad.down({ id: 2, x: 0, y: 0, time: 3000 });
  held.pad.up({ id: 2, x: 0, y: 0, time: 3050 }, true);
  held.scheduler.advanceTo(4000);
  assert.deepEqual(held.types, ['click'], 'a new touch is a tap again');
});
