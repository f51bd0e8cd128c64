// The typing field and the keys beside it, which the phone's keyboard
// lacks.

import { keyCodes } from './keys.js';

// Keys of the phone's keyboard that go to the computer as keys, not text.
const namedKeys = {
  Enter: keyCodes.enter,
  Tab: keyCodes.tab,
  Escape: keyCodes.escape,
  ArrowLeft: keyCodes.left,
  ArrowRight: keyCodes.right,
  ArrowDown: keyCodes.down,
  ArrowUp: keyCodes.up,
};

// The field mirrors what was typed on the computer since it was last
// cleared: each change goes out as the backspaces and text that turn the old
// value into the new one, which also carries autocorrection and input
// methods across.
export class TypingField {
  // `send` delivers an event after the motion before it; a letter typed
  // while `modifiers` hold one is a shortcut.
  constructor(field, remote, { send, modifiers }) {
    this.field = field;
    this.send = send;
    this.modifiers = modifiers;
    this.sent = [];
    field.addEventListener('input', () => this.mirror());
    field.addEventListener('keydown', (e) => this.key(e));
    field.addEventListener('focus', () => remote.classList.add('typing'));
    field.addEventListener('blur', () => {
      remote.classList.remove('typing');
      this.reset();
    });
    this.heldKey = null;
    for (const button of document.querySelectorAll('[data-key]')) {
      const code = keyCodes[button.dataset.key];
      if ('repeats' in button.dataset) {
        this.holdWhilePressed(button, code);
        continue;
      }
      // Keeps the focus, and so the phone's keyboard, in the field.
      button.addEventListener('pointerdown', (e) => e.preventDefault());
      button.addEventListener('click', () => this.pressKey(code));
    }
  }

  // The key stays down on the computer while the finger stays on it, so
  // that the computer repeats it at its own rate.
  holdWhilePressed(button, code) {
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.setPointerCapture?.(e.pointerId);
      this.letGoOfHeldKey();
      this.heldKey = { code, button };
      button.classList.add('held');
      this.send({ type: 'keyDown', keyCode: code });
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(end, () => {
        if (this.heldKey?.button === button) this.letGoOfHeldKey();
      });
    }
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    // A keyboard or a screen reader presses it without a pointer.
    button.addEventListener('click', (e) => {
      if (e.detail === 0) this.pressKey(code);
    });
  }

  letGoOfHeldKey() {
    if (!this.heldKey) return;
    const { code, button } = this.heldKey;
    this.heldKey = null;
    button.classList.remove('held');
    this.send({ type: 'keyUp', keyCode: code });
    this.reset();
  }

  mirror() {
    // Typed with a modifier, a letter is a shortcut, not text in the field.
    if (this.modifiers.active) {
      const added = this.field.value.slice(this.sent.join('').length);
      this.field.value = this.sent.join('');
      if (added) this.send({ type: 'keystroke', char: added });
      return;
    }
    const now = Array.from(this.field.value);
    let same = 0;
    while (same < this.sent.length && same < now.length && this.sent[same] === now[same]) same += 1;
    for (let i = same; i < this.sent.length; i += 1) this.send({ type: 'keyCode', keyCode: keyCodes.backspace });
    const added = now.slice(same).join('');
    if (added) this.send({ type: 'keystroke', char: added });
    this.sent = now;
  }

  key(e) {
    if (e.isComposing || e.keyCode === 229) return;
    const code = namedKeys[e.key];
    if (code !== undefined) {
      e.preventDefault();
      this.pressKey(code);
    } else if (e.key === 'Backspace' && this.field.value === '') {
      e.preventDefault();
      this.pressKey(keyCodes.backspace);
    }
  }

  pressKey(code) {
    this.send({ type: 'keyCode', keyCode: code });
    if (code === keyCodes.backspace) {
      this.sent.pop();
      this.field.value = this.sent.join('');
    } else {
      // The computer's caret moved away from the end of what was typed.
      this.reset();
    }
  }

  reset() {
    this.field.value = '';
    this.sent = [];
  }

  // A link that ended let go of every key on the computer.
  forget() {
    this.heldKey?.button.classList.remove('held');
    this.heldKey = null;
    this.reset();
  }
}
