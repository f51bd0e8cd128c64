// The Presenter tab: the keys a slide show takes, and a pointer the audience
// sees. While a finger holds the pointer area the computer shows a bright
// dot where the finger is, in proportion to its screen, or where the phone
// points when tilting is on; it goes when the finger lifts.

import { keyCodes } from './keys.js';

// Page Down and Page Up step through slides in every presentation program
// and PDF viewer, F5 starts the show and Escape ends it.
const slideKeys = {
  next: keyCodes.pageDown,
  previous: keyCodes.pageUp,
  start: keyCodes.f5,
  end: keyCodes.escape,
};

// Degrees of tilt from where the phone pointed when the finger went down to
// the screen's edge.
const tiltReach = 20;

const clamp = (value) => Math.min(1, Math.max(0, value));

export class Presenter {
  // `send` delivers one input event; `isShown` says whether the tab is the
  // one in view, which alone has the phone's volume keys.
  constructor(panel, send, isShown) {
    this.send = send;
    this.isShown = isShown;
    this.area = panel.querySelector('#pointer-area');
    this.tiltSwitch = panel.querySelector('#pointer-tilt');
    this.pointing = false;
    this.frame = 0;
    this.at = null;
    this.tiltStart = null;
    for (const button of panel.querySelectorAll('[data-slide]')) {
      button.addEventListener('click', () => this.press(button.dataset.slide));
    }
    this.area.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      this.area.setPointerCapture?.(e.pointerId);
      this.pointing = true;
      this.area.classList.add('pointing');
      this.tiltStart = null;
      if (!this.tilting) this.follow(e);
    });
    this.area.addEventListener('pointermove', (e) => {
      if (this.pointing && !this.tilting) this.follow(e);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      this.area.addEventListener(end, () => this.lift());
    }
    this.area.addEventListener('contextmenu', (e) => e.preventDefault());
    this.tiltSwitch.addEventListener('change', () => this.allowTilt());
    window.addEventListener('deviceorientation', (e) => this.tilt(e));
    // Some browsers hand a page the phone's volume keys.
    window.addEventListener('keydown', (e) => {
      if (!this.isShown()) return;
      const slide = { AudioVolumeUp: 'next', AudioVolumeDown: 'previous' }[e.key];
      if (!slide) return;
      e.preventDefault();
      this.press(slide);
    });
  }

  get tilting() {
    return this.tiltSwitch.checked;
  }

  press(slide) {
    if (slide === 'black') this.send({ type: 'keystroke', char: 'b' });
    else this.send({ type: 'keyCode', keyCode: slideKeys[slide] });
  }

  // Motion sensors need the user's leave on some phones, asked for on the tap.
  async allowTilt() {
    if (!this.tilting) return;
    const ask = globalThis.DeviceOrientationEvent?.requestPermission;
    if (!ask) return;
    try {
      if ((await ask.call(DeviceOrientationEvent)) !== 'granted') this.tiltSwitch.checked = false;
    } catch {
      this.tiltSwitch.checked = false;
    }
  }

  follow(e) {
    const box = this.area.getBoundingClientRect();
    this.moveTo(clamp((e.clientX - box.left) / box.width), clamp((e.clientY - box.top) / box.height));
  }

  tilt(e) {
    if (!this.pointing || !this.tilting || e.beta === null || e.gamma === null) return;
    if (!this.tiltStart) this.tiltStart = { beta: e.beta, gamma: e.gamma };
    const across = (e.gamma - this.tiltStart.gamma) / (2 * tiltReach);
    const down = (this.tiltStart.beta - e.beta) / (2 * tiltReach);
    this.moveTo(clamp(0.5 + across), clamp(0.5 + down));
  }

  // At most one position a frame.
  moveTo(x, y) {
    this.at = { x, y };
    if (!this.frame) this.frame = requestAnimationFrame(() => this.sendPosition());
  }

  sendPosition() {
    this.frame = 0;
    if (!this.pointing || !this.at) return;
    const thousandths = (value) => Math.round(value * 1000) / 1000;
    this.send({ type: 'presenterPointer', dx: thousandths(this.at.x), dy: thousandths(this.at.y) });
  }

  lift() {
    if (!this.pointing) return;
    this.reset();
    this.send({ type: 'presenterPointerEnd' });
  }

  reset() {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.pointing = false;
    this.at = null;
    this.area.classList.remove('pointing');
  }
}
