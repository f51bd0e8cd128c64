// The modifier strip in node alone: what goes to the computer around the
// keys it modifies.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyCodes } from '../../resources/web/keys.js';
import { ModifierStrip } from '../../resources/web/modifiers.js';

// Just enough of the strip's buttons for the strip to tap them.
function fakeStrip(names) {
  const buttons = names.map((name) => ({
    dataset: { modifier: name },
    listeners: {},
    addEventListener(type, listener) {
      this.listeners[type] = listener;
    },
    setAttribute() {},
  }));
  return { querySelectorAll: () => buttons };
}

test('a modifier tapped while a key is held neither goes down around its release nor is used up by it', () => {
  const sent = [];
  const modifiers = new ModifierStrip(fakeStrip(['command']), (event) => sent.push(event), { now: () => 0 });
  const { command, up } = keyCodes;

  modifiers.send({ type: 'keyDown', keyCode: up });
  modifiers.tap('command');
  modifiers.send({ type: 'keyUp', keyCode: up });
  assert.deepEqual(sent, [
    { type: 'keyDown', keyCode: up },
    { type: 'keyUp', keyCode: up },
  ], 'Super pressed and let go with no key between opens the launcher');

  modifiers.send({ type: 'keyCode', keyCode: up });
  assert.deepEqual(sent.slice(2), [
    { type: 'keyDown', keyCode: command },
    { type: 'keyCode', keyCode: up },
    { type: 'keyUp', keyCode: command },
  ], 'the next key gets it');
  modifiers.forget();
});
