// At most one move and one scroll a frame: the finger's motion adds up here
// and goes out when the browser next draws, or at once before any other
// event, so that the desktop sees everything in the order it happened.

function hundredths(value) {
  return Math.round(value * 100) / 100;
}

export class MotionCoalescer {
  // `send` delivers one event as it is.
  constructor(send) {
    this.send = send;
    this.frame = 0;
    this.clear();
  }

  addMove(dx, dy) {
    this.moveX += dx;
    this.moveY += dy;
    this.schedule();
  }

  addScroll(dx, dy) {
    this.scrollX += dx;
    this.scrollY += dy;
    this.schedule();
  }

  schedule() {
    if (!this.frame) this.frame = requestAnimationFrame(() => this.flush());
  }

  flush() {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    const dx = hundredths(this.moveX);
    const dy = hundredths(this.moveY);
    if (dx || dy) {
      this.moveX -= dx;
      this.moveY -= dy;
      this.send({ type: 'move', dx: dx || 0, dy: dy || 0 });
    }
    // The desktop scrolls by whole pixels; the rest waits for the next frame.
    const sx = Math.trunc(this.scrollX);
    const sy = Math.trunc(this.scrollY);
    if (sx || sy) {
      this.scrollX -= sx;
      this.scrollY -= sy;
      this.send({ type: 'scroll', dx: sx || 0, dy: sy || 0 });
    }
  }

  // What is left of a scroll under a pixel is dropped with its end, and
  // never starts the next one.
  endScroll() {
    this.scrollX = 0;
    this.scrollY = 0;
  }

  clear() {
    this.moveX = 0;
    this.moveY = 0;
    this.endScroll();
  }
}
