// The application switcher's button: the switcher key is held while the
// finger stays on it, and steps on while it does.

// In milliseconds, between the switcher's steps.
const switcherStep = 800;

export class Switcher {
  // `send` delivers an event after the motion before it.
  constructor(button, send) {
    this.button = button;
    this.send = send;
    this.timer = 0;
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.setPointerCapture?.(e.pointerId);
      this.hold();
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(end, () => this.release());
    }
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    // A keyboard or a screen reader presses it without a pointer.
    button.addEventListener('click', (e) => {
      if (e.detail !== 0) return;
      this.send({ type: 'cmdTab' });
      this.send({ type: 'cmdTabRelease' });
    });
  }

  hold() {
    if (this.timer) return;
    this.send({ type: 'cmdTab' });
    this.timer = setInterval(() => this.send({ type: 'cmdTab' }), switcherStep);
    this.button.classList.add('held');
  }

  release() {
    if (!this.timer) return;
    this.reset();
    this.send({ type: 'cmdTabRelease' });
  }

  reset() {
    clearInterval(this.timer);
    this.timer = 0;
    this.button.classList.remove('held');
  }
}
