// The modifier strip: Ctrl, Alt, Shift and Super, which a phone's keyboard
// lacks. A tap holds a modifier for the next key or click only; a second tap
// soon after locks it until it is tapped again. A held modifier goes down on
// the computer only with the key or click it modifies, so that a tap that
// is taken back presses nothing (Super alone would open the launcher).

import { keyCodes } from './keys.js';

// Events a modifier applies to. A press or a drag's start keeps it down
// until the release or the drag's end, which use it up.
const usedUpBy = new Set(['keystroke', 'keyCode', 'click', 'rightClick', 'doubleClick', 'dragEnd', 'keyUp']);
const carriedBy = new Set([...usedUpBy, 'keyDown', 'dragStart']);

export const lockWindow = 350;
// The computer lets go of keys held this long without input; the strip
// does the same, so that it never shows a key as held that is not.
export const idleRelease = 30000;

export class ModifierStrip {
  // `deliver` sends one event to the computer as it is; `now` is the
  // clock taps are timed by.
  constructor(strip, deliver, { now = () => performance.now() } = {}) {
    this.strip = strip;
    this.deliver = deliver;
    this.now = now;
    this.states = new Map();
    this.idleTimer = 0;
    for (const button of strip.querySelectorAll('[data-modifier]')) {
      const name = button.dataset.modifier;
      this.states.set(name, { button, mode: 'off', down: false, tappedAt: -Infinity });
      // Keeps the focus, and so the phone's keyboard, in the typing field.
      button.addEventListener('pointerdown', (e) => e.preventDefault());
      button.addEventListener('click', () => this.tap(name));
    }
  }

  // Whether a key or click now would carry a modifier.
  get active() {
    for (const state of this.states.values()) if (state.mode !== 'off') return true;
    return false;
  }

  tap(name) {
    const state = this.states.get(name);
    const at = this.now();
    if (state.mode === 'off') {
      state.mode = 'once';
      state.tappedAt = at;
    } else if (state.mode === 'once' && at - state.tappedAt <= lockWindow) {
      state.mode = 'locked';
    } else {
      this.letGo(state);
    }
    this.show(state);
    this.watchIdle();
  }

  // Sends `event` with the held modifiers down around it.
  send(event) {
    if (!carriedBy.has(event.type) || (event.type === 'keyUp' && this.isModifier(event.keyCode))) {
      this.deliver(event);
      this.watchIdle();
      return;
    }
    // A key's release carries only what went down with its press: one
    // tapped while the key was held waits for the next key, or it would go
    // down and up around a release alone (Super would open the launcher).
    const releasing = event.type === 'keyUp';
    for (const state of this.states.values()) {
      if (state.mode !== 'off' && !state.down && !releasing) {
        this.deliver({ type: 'keyDown', keyCode: keyCodes[state.button.dataset.modifier] });
        state.down = true;
      }
    }
    this.deliver(event);
    if (usedUpBy.has(event.type)) {
      for (const state of this.states.values()) {
        if (state.mode === 'once' && state.down) {
          this.letGo(state);
          this.show(state);
        }
      }
    }
    this.watchIdle();
  }

  isModifier(keyCode) {
    return [...this.states.keys()].some((name) => keyCodes[name] === keyCode);
  }

  // Every modifier up, on the computer and on the strip.
  releaseAll() {
    clearTimeout(this.idleTimer);
    this.idleTimer = 0;
    for (const state of this.states.values()) {
      this.letGo(state);
      this.show(state);
    }
  }

  // The link is gone: the computer let go of everything already.
  forget() {
    clearTimeout(this.idleTimer);
    this.idleTimer = 0;
    for (const state of this.states.values()) {
      state.down = false;
      state.mode = 'off';
      this.show(state);
    }
  }

  letGo(state) {
    if (state.down) this.deliver({ type: 'keyUp', keyCode: keyCodes[state.button.dataset.modifier] });
    state.down = false;
    state.mode = 'off';
  }

  watchIdle() {
    clearTimeout(this.idleTimer);
    this.idleTimer = this.active ? setTimeout(() => this.releaseAll(), idleRelease) : 0;
  }

  show(state) {
    state.button.dataset.state = state.mode;
    state.button.setAttribute('aria-pressed', state.mode === 'off' ? 'false' : 'true');
  }

  // What the computer calls its Super key.
  nameSuperKey(name) {
    const label = this.states.get('command')?.button.querySelector('.modifier-name');
    if (label && typeof name === 'string' && name) label.textContent = name;
  }
}
