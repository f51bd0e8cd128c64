// The one drag there is, in node alone: the touchpad's held finger and the
// left mouse button may both try to drag, but the desktop is told of one
// start and one end, by whoever started it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Drag } from '../../resources/web/drag.js';
import { MouseButtons } from '../../resources/web/buttons.js';

function watched() {
  const sent = [];
  const shown = [];
  const drag = new Drag((event) => sent.push(event.type), (holder) => shown.push(holder));
  return { drag, sent, shown };
}

// Just enough of a button for the bar's listeners.
class FakeButton {
  constructor() {
    this.listeners = {};
    this.classList = { add() {}, remove() {} };
  }

  addEventListener(type, listener) {
    (this.listeners[type] ??= []).push(listener);
  }

  dispatch(type, event = {}) {
    for (const listener of this.listeners[type] ?? []) listener({ preventDefault() {}, pointerId: 1, ...event });
  }
}

function barOfButtons() {
  const buttons = { left: new FakeButton(), right: new FakeButton() };
  const bar = { hidden: false, querySelector: (selector) => buttons[selector.match(/"(\w+)"/)[1]] };
  return { bar, left: buttons.left };
}

test('a second start while one drags is refused, and only its starter ends it', () => {
  const { drag, sent, shown } = watched();
  assert.equal(drag.start('touchpad'), true);
  assert.equal(drag.start('button'), false, 'the button cannot press the mouse button again');
  drag.end('button');
  assert.deepEqual(sent, ['dragStart'], 'nor let go of what the touchpad drags');
  assert.equal(drag.heldBy('touchpad'), true);

  drag.end('touchpad');
  drag.end('touchpad');
  assert.deepEqual(sent, ['dragStart', 'dragEnd'], 'one end for one start');
  assert.deepEqual(shown, ['touchpad', null]);

  assert.equal(drag.start('button'), true, 'once it ended, the other may drag');
  assert.deepEqual(sent, ['dragStart', 'dragEnd', 'dragStart']);
});

test('a drop forgets the drag without a word, for a link that has ended', () => {
  const { drag, sent, shown } = watched();
  drag.start('button');
  drag.drop();
  drag.end('button');
  assert.deepEqual(sent, ['dragStart']);
  assert.deepEqual(shown, ['button', null]);
  assert.equal(drag.start('touchpad'), true);
});

test('a tap on the left button while the touchpad drags sends nothing that lets go of the held button', () => {
  const { drag, sent } = watched();
  const { bar, left } = barOfButtons();
  new MouseButtons(bar, (event) => sent.push(event.type), 60_000, drag);
  drag.start('touchpad');

  left.dispatch('pointerdown');
  left.dispatch('pointerup');
  assert.deepEqual(sent, ['dragStart'], 'a click presses and lets go of the button the drag holds');

  drag.end('touchpad');
  left.dispatch('pointerdown');
  left.dispatch('pointerup');
  assert.deepEqual(sent, ['dragStart', 'dragEnd', 'click'], 'once the drag ended, a tap clicks again');
});
