// The bar of mouse buttons under the touchpad: a tap on either clicks it;
// the left one held down drags, with the touchpad moving what is dragged,
// until the finger lets go of the button.

export class MouseButtons {
  // `send` delivers one input event after the motion before it; the left
  // button turns into a `drag` after `holdToDrag` milliseconds.
  constructor(bar, send, holdToDrag, drag) {
    this.bar = bar;
    this.send = send;
    this.holdToDrag = holdToDrag;
    this.drag = drag;
    this.left = bar.querySelector('[data-button="left"]');
    this.holdTimer = 0;
    this.pressed = false;
    this.left.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      this.left.setPointerCapture?.(e.pointerId);
      this.press();
    });
    this.left.addEventListener('pointerup', () => this.lift(true));
    for (const end of ['pointercancel', 'lostpointercapture']) {
      this.left.addEventListener(end, () => this.lift(false));
    }
    const right = bar.querySelector('[data-button="right"]');
    right.addEventListener('pointerdown', (e) => e.preventDefault());
    right.addEventListener('click', () => this.send({ type: 'rightClick' }));
    // A keyboard or a screen reader presses the left one without a pointer.
    this.left.addEventListener('click', (e) => {
      if (e.detail === 0) this.click();
    });
    for (const button of [this.left, right]) button.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  press() {
    if (this.pressed) return;
    this.pressed = true;
    this.left.classList.add('held');
    this.holdTimer = setTimeout(() => this.startDrag(), this.holdToDrag);
  }

  // The touchpad moves while the left button is down: that is a drag, held
  // long enough or not.
  pointerMoving() {
    if (this.pressed) this.startDrag();
  }

  startDrag() {
    clearTimeout(this.holdTimer);
    this.holdTimer = 0;
    if (this.pressed) this.drag.start('button');
  }

  // A short press that ends on the button is a click; a drag ends however
  // the finger leaves.
  lift(onButton) {
    if (!this.pressed) return;
    const wasDragging = this.drag.heldBy('button');
    this.reset();
    if (wasDragging) this.drag.end('button');
    else if (onButton) this.click();
  }

  // While the touchpad drags, the desktop holds its left button: a click
  // there would press it again and let go of what is dragged.
  click() {
    if (this.drag.heldBy(null)) this.send({ type: 'click' });
  }

  // Lets go of the button without a word to the desktop, for a link that
  // has already ended (the drag itself is dropped by its owner).
  reset() {
    clearTimeout(this.holdTimer);
    this.holdTimer = 0;
    this.pressed = false;
    this.left.classList.remove('held');
  }

  set shown(shown) {
    if (!shown) this.lift(false);
    this.bar.hidden = !shown;
  }
}
