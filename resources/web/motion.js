// How far the pointer goes for a finger's travel on the touchpad: like a
// laptop's touchpad, slow motion is precise and a quick flick crosses the
// screen. Speeds are in CSS pixels per millisecond, so that phones of any
// pixel density feel alike.

// At or below this speed the pointer follows the finger one to one.
export const preciseSpeed = 0.1;
// At or above this speed the gain stops growing, so a flick stays
// predictable however fast it is.
export const flickSpeed = 1;
// Pointer pixels per CSS pixel of the finger's travel at either end.
export const slowTravel = 1;
export const fastTravel = 4;
// The desktop moves the pointer by half of what it is sent.
const sentPerPointerPixel = 2;
// The speed is measured over the last few events within this window, so
// one event delivered late or early does not make the pointer jump.
export const speedWindow = 50;

// What to send per CSS pixel of the finger's travel at this speed. The
// sensitivity scales it linearly: twice the sensitivity, twice the travel.
export function pointerGain(speed, sensitivity = 1) {
  const along = Math.min(1, Math.max(0, (speed - preciseSpeed) / (flickSpeed - preciseSpeed)));
  const eased = along * along * (3 - 2 * along);
  return sentPerPointerPixel * sensitivity * (slowTravel + (fastTravel - slowTravel) * eased);
}

// The finger's speed from the touch events' own timestamps.
export class SpeedMeter {
  constructor() {
    this.start(0);
  }

  // The finger touched down at `time`, in milliseconds.
  start(time) {
    this.samples = [{ time, travel: 0 }];
    this.speed = 0;
  }

  // The finger moved by (dx, dy) at `time`; returns its speed.
  add(dx, dy, time) {
    const newest = this.samples.at(-1);
    // Events out of order or at the same instant keep the last speed.
    if (time <= newest.time) {
      newest.travel += Math.hypot(dx, dy);
      return this.speed;
    }
    this.samples.push({ time, travel: newest.travel + Math.hypot(dx, dy) });
    while (this.samples.length > 2 && time - this.samples[1].time >= speedWindow) this.samples.shift();
    const oldest = this.samples[0];
    const latest = this.samples.at(-1);
    this.speed = (latest.travel - oldest.travel) / (latest.time - oldest.time);
    return this.speed;
  }
}

// Two fingers' travel to what the desktop scrolls, which it takes as the
// content following the fingers: natural scrolling keeps that direction, a
// mouse wheel's traditional one turns it round.
export function scrollAmount(travel, speed, natural) {
  return travel * speed * (natural ? 1 : -1);
}
