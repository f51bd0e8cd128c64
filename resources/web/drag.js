// The one drag there is, whichever started it: a finger held still on the
// touchpad or the left button held under it. The computer holds its mouse
// button from "dragStart" to "dragEnd", so a second start would press it
// twice, and an end from the one not dragging would drop what the other
// drags.

export class Drag {
  // `send` delivers an event after the motion before it; `shown` is told
  // who drags now, or null, to show and feel it.
  constructor(send, shown) {
    this.send = send;
    this.shown = shown;
    this.holder = null;
  }

  heldBy(holder) {
    return this.holder === holder;
  }

  // Whether `holder` now drags: not while another does.
  start(holder) {
    if (this.holder !== null) return false;
    this.holder = holder;
    this.shown(holder);
    this.send({ type: 'dragStart' });
    return true;
  }

  end(holder) {
    if (this.holder !== holder) return;
    this.holder = null;
    this.shown(null);
    this.send({ type: 'dragEnd' });
  }

  // Without a word to the computer, for a link that has ended and so let go
  // of every button there.
  drop() {
    this.holder = null;
    this.shown(null);
  }
}
