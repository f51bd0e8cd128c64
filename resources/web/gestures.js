// What the fingers on the touchpad mean: a tap clicks, two quick taps
// double-click, a finger held still drags, a finger that travels moves the
// pointer, two fingers scroll and two quick ones right-click. It knows
// nothing of the page: it is fed timestamped touches and tells its actions
// to `act`, and it waits through the injected `scheduler` (setTimeout and
// clearTimeout alike), so that a test sets the time instead of sleeping.

import { SpeedMeter } from './motion.js';

// Touch timing and distances, in milliseconds and CSS pixels.
export const touchTiming = Object.freeze({
  tapSlop: 10,
  tapLongest: 300,
  doubleTapWindow: 300,
  doubleTapReach: 40,
  holdToDrag: 400,
});

// What the fingers are doing. Settling: a two-finger gesture ended with one
// finger still down, which does nothing until it too is lifted.
const phase = Object.freeze({
  idle: 'idle',
  pending: 'pending',
  moving: 'moving',
  dragging: 'dragging',
  twoPending: 'twoPending',
  scrolling: 'scrolling',
  settling: 'settling',
});

// Actions told to `act`: { type: 'click' | 'doubleClick' | 'rightClick' |
// 'dragStart' | 'dragEnd' | 'scrollEnd' }, { type: 'move', dx, dy, speed }
// with the finger's speed in CSS pixels per millisecond, { type: 'scroll',
// dx, dy } for the middle of two fingers, and { type: 'moveEnd' } once the
// pointer's finger is lifted.
export class GestureRecogniser {
  constructor({ scheduler, act, timing = touchTiming }) {
    this.scheduler = scheduler;
    this.act = act;
    this.timing = timing;
    this.fingers = new Map();
    this.phase = phase.idle;
    this.primary = null;
    this.startTime = 0;
    this.twoStartTime = 0;
    this.twoTravel = { x: 0, y: 0 };
    this.holdTimer = null;
    this.clickTimer = null;
    this.lastTap = null;
    this.speed = new SpeedMeter();
  }

  // Whether a touch with this id is on the pad: a third finger is not.
  has(id) {
    return this.fingers.has(id);
  }

  // Touches carry { id, x, y, time }.
  down({ id, x, y, time }) {
    if (this.fingers.size >= 2) return false;
    this.fingers.set(id, { x, y, startX: x, startY: y });
    if (this.fingers.size === 1) {
      if (this.phase !== phase.idle) return true;
      this.phase = phase.pending;
      this.primary = id;
      this.startTime = time;
      this.speed.start(time);
      this.holdTimer = this.scheduler.setTimeout(() => this.startDrag(), this.timing.holdToDrag);
      return true;
    }
    if (this.phase === phase.pending || this.phase === phase.moving) {
      this.cancelHold();
      this.sendWaitingClick();
      this.phase = phase.twoPending;
      this.twoStartTime = time;
      this.twoTravel = { x: 0, y: 0 };
    }
    return true;
  }

  move({ id, x, y, time }) {
    const finger = this.fingers.get(id);
    if (!finger) return;
    const dx = x - finger.x;
    const dy = y - finger.y;
    finger.x = x;
    finger.y = y;
    switch (this.phase) {
      case phase.moving:
      case phase.dragging:
        if (id === this.primary) this.act({ type: 'move', dx, dy, speed: this.speed.add(dx, dy, time) });
        break;
      case phase.pending: {
        const travelX = x - finger.startX;
        const travelY = y - finger.startY;
        if (Math.hypot(travelX, travelY) > this.timing.tapSlop) {
          this.cancelHold();
          this.sendWaitingClick();
          this.phase = phase.moving;
          this.act({ type: 'move', dx: travelX, dy: travelY, speed: this.speed.add(travelX, travelY, time) });
        }
        break;
      }
      case phase.twoPending:
        // Each finger's move shifts the middle of the two by half as much.
        this.twoTravel.x += dx / 2;
        this.twoTravel.y += dy / 2;
        if (Math.hypot(this.twoTravel.x, this.twoTravel.y) > this.timing.tapSlop) {
          this.phase = phase.scrolling;
          this.act({ type: 'scroll', dx: this.twoTravel.x, dy: this.twoTravel.y });
        }
        break;
      case phase.scrolling:
        this.act({ type: 'scroll', dx: dx / 2, dy: dy / 2 });
        break;
      default:
        break;
    }
  }

  // `lifted` is false for a touch the browser took away (a cancelled
  // pointer), which ends a gesture but never clicks.
  up({ id, x, y, time }, lifted) {
    if (!this.fingers.delete(id)) return;
    const remaining = this.fingers.size;
    switch (this.phase) {
      case phase.pending:
        this.cancelHold();
        this.phase = phase.idle;
        if (lifted && time - this.startTime <= this.timing.tapLongest) this.tap({ x, y, time });
        break;
      case phase.moving:
        this.phase = phase.idle;
        this.act({ type: 'moveEnd' });
        break;
      case phase.dragging:
        if (remaining === 0) {
          this.phase = phase.idle;
          this.act({ type: 'dragEnd' });
        }
        break;
      case phase.twoPending:
        this.phase = remaining ? phase.settling : phase.idle;
        if (lifted && time - this.twoStartTime <= this.timing.tapLongest) this.act({ type: 'rightClick' });
        break;
      case phase.scrolling:
        this.phase = remaining ? phase.settling : phase.idle;
        this.act({ type: 'scrollEnd' });
        break;
      case phase.settling:
        if (remaining === 0) this.phase = phase.idle;
        break;
      default:
        break;
    }
  }

  // One tap waits a moment for a second one, so that a double tap is one
  // double click and not three clicks.
  tap({ x, y, time }) {
    const last = this.lastTap;
    if (this.clickTimer !== null && last && time - last.time <= this.timing.doubleTapWindow
        && Math.hypot(x - last.x, y - last.y) <= this.timing.doubleTapReach) {
      this.cancelClick();
      this.act({ type: 'doubleClick' });
      return;
    }
    this.sendWaitingClick();
    this.lastTap = { time, x, y };
    this.clickTimer = this.scheduler.setTimeout(() => {
      this.clickTimer = null;
      this.lastTap = null;
      this.act({ type: 'click' });
    }, this.timing.doubleTapWindow);
  }

  // A tap that is followed by anything but a second tap was a click, and
  // goes out before what follows it.
  sendWaitingClick() {
    if (this.clickTimer === null) return;
    this.cancelClick();
    this.act({ type: 'click' });
  }

  startDrag() {
    this.holdTimer = null;
    if (this.phase !== phase.pending) return;
    this.sendWaitingClick();
    this.phase = phase.dragging;
    this.act({ type: 'dragStart' });
  }

  cancelHold() {
    if (this.holdTimer !== null) this.scheduler.clearTimeout(this.holdTimer);
    this.holdTimer = null;
  }

  cancelClick() {
    if (this.clickTimer !== null) this.scheduler.clearTimeout(this.clickTimer);
    this.clickTimer = null;
    this.lastTap = null;
  }

  // Every finger taken away at once, as the browser takes a cancelled touch
  // (which is never timed), for a page put out of view with fingers still on
  // it: what they hold ends, nothing clicks and no hold turns into a drag
  // afterwards. A click already tapped still goes out.
  cancelAll() {
    for (const [id, { x, y }] of [...this.fingers]) this.up({ id, x, y }, false);
  }

  // Forgets every finger and every waiting click without a word, for a link
  // that has ended and so let go of everything on the computer.
  reset() {
    this.cancelHold();
    this.cancelClick();
    this.fingers.clear();
    this.phase = phase.idle;
  }
}
