// The volume and brightness sliders.

import { percentText } from './settings.js';

// How long a level the user just set holds against the desktop's answers:
// an answer to a question asked before the change still tells the old level.
const userLevelHold = 1000;

// A level from 0 to 100 %, set by touching or sliding anywhere on it; sent
// at most once a frame while the finger moves.
export class LevelSlider {
  // `send` delivers an event after the motion before it.
  constructor(element, eventType, send) {
    this.element = element;
    this.eventType = eventType;
    this.send = send;
    this.show(50);
    this.sliding = false;
    this.frame = 0;
    this.changedAt = -Infinity;
    element.classList.add('unknown');
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      element.setPointerCapture?.(e.pointerId);
      this.sliding = true;
      this.change(this.percentAt(e.clientX));
    });
    element.addEventListener('pointermove', (e) => {
      if (this.sliding) this.change(this.percentAt(e.clientX));
    });
    const end = () => {
      if (!this.sliding) return;
      this.sliding = false;
      this.sendLevel();
    };
    element.addEventListener('pointerup', end);
    element.addEventListener('pointercancel', end);
    // The keys a keyboard uses, and that a screen reader's swipes to
    // raise or lower a slider turn into.
    element.addEventListener('keydown', (e) => {
      const levels = {
        ArrowRight: this.percent + 5,
        ArrowUp: this.percent + 5,
        ArrowLeft: this.percent - 5,
        ArrowDown: this.percent - 5,
        PageUp: this.percent + 20,
        PageDown: this.percent - 20,
        Home: 0,
        End: 100,
      };
      if (!(e.key in levels)) return;
      e.preventDefault();
      this.change(levels[e.key]);
      this.sendLevel();
    });
  }

  // The track runs between the thumb's centres at either end.
  percentAt(clientX) {
    const box = this.element.getBoundingClientRect();
    const inset = 14;
    return Math.round(((clientX - box.left - inset) / (box.width - 2 * inset)) * 100);
  }

  show(percent) {
    this.percent = Math.min(100, Math.max(0, percent));
    this.element.style.setProperty('--fraction', String(this.percent / 100));
    this.element.setAttribute('aria-valuenow', String(this.percent));
    this.element.setAttribute('aria-valuetext', percentText(this.percent / 100));
  }

  change(percent) {
    this.element.classList.remove('unknown');
    this.changedAt = performance.now();
    this.show(percent);
    if (!this.frame) this.frame = requestAnimationFrame(() => this.sendLevel());
  }

  sendLevel() {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.send({ type: this.eventType, level: this.percent / 100 });
  }

  // The desktop's answer moves the slider unless a finger is on it or the
  // user has only just set it.
  showDesktopLevel(level) {
    if (this.sliding || typeof level !== 'number' || !Number.isFinite(level)) return;
    if (performance.now() - this.changedAt < userLevelHold) return;
    this.element.classList.remove('unknown');
    this.show(Math.round(level * 100));
  }

  reset() {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.sliding = false;
    this.changedAt = -Infinity;
    this.element.classList.add('unknown');
  }
}
