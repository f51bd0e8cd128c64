// The touchpad's surface on the page: its pointer events become the touches
// the gesture recogniser reads, each with its own timestamp, and what the
// recogniser makes of them goes to `act`.

import { GestureRecogniser } from './gestures.js';

const windowTimers = {
  setTimeout: (run, delay) => setTimeout(run, delay),
  clearTimeout: (id) => clearTimeout(id),
};

function touchOf(e, id = e.pointerId) {
  return { id, x: e.clientX, y: e.clientY, time: e.timeStamp };
}

export class Touchpad {
  constructor(element, act, scheduler = windowTimers) {
    this.gestures = new GestureRecogniser({ scheduler, act });
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (!this.gestures.down(touchOf(e))) return;
      element.setPointerCapture?.(e.pointerId);
      element.classList.add('used');
    });
    // The browser may merge the moves of one frame into one event: each
    // goes at its own speed.
    element.addEventListener('pointermove', (e) => {
      if (!this.gestures.has(e.pointerId)) return;
      const merged = e.getCoalescedEvents?.() ?? [];
      for (const move of merged.length ? merged : [e]) this.gestures.move(touchOf(move, e.pointerId));
    });
    element.addEventListener('pointerup', (e) => this.gestures.up(touchOf(e), true));
    element.addEventListener('pointercancel', (e) => this.gestures.up(touchOf(e), false));
    element.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // The fingers still on the pad count as taken away.
  cancel() {
    this.gestures.cancelAll();
  }

  reset() {
    this.gestures.reset();
  }
}
