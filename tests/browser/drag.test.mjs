// The one drag there is, in node alone: the touchpad's held finger and the
// left mouse button may both try to drag, but the desktop is told of one
// start and one end, by whoever started it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Drag } from '../../resources/web/drag.js';

function watched() {
  const sent = [];
  const shown = [];
  const drag = new Drag((event) => sent.push(event.type), (holder) => shown.push(holder));
  return { drag, sent, shown };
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
