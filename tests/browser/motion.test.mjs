// The touchpad's feel, in node alone: how far the pointer goes for a
// finger's speed and the sensitivity, how that speed is measured from the
// touch events' timestamps, and which way two fingers scroll.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SpeedMeter, fastTravel, flickSpeed, pointerGain, preciseSpeed, scrollAmount, slowTravel, speedWindow,
} from '../../resources/web/motion.js';

// What the desktop is sent per CSS pixel: it moves by half of that.
const sent = (pointerPixels) => 2 * pointerPixels;

test('the gain is flat and precise when slow, flat and far when quick, and smooth between', () => {
  const cases = [
    { speed: 0, gain: sent(slowTravel) },
    { speed: preciseSpeed / 2, gain: sent(slowTravel) },
    { speed: preciseSpeed, gain: sent(slowTravel) },
    { speed: (preciseSpeed + flickSpeed) / 2, gain: sent((slowTravel + fastTravel) / 2) },
    { speed: flickSpeed, gain: sent(fastTravel) },
    { speed: flickSpeed * 10, gain: sent(fastTravel) },
  ];
  for (const { speed, gain } of cases) {
    assert.ok(Math.abs(pointerGain(speed) - gain) < 1e-9, `speed ${speed}: ${pointerGain(speed)}, not ${gain}`);
  }
  assert.equal(slowTravel, 1, 'slow motion moves the pointer one to one');

  // Rising all the way, with no step: a hundredth of the range never adds
  // more than a few hundredths of the gain's growth.
  const steps = 100;
  const growth = pointerGain(flickSpeed) - pointerGain(preciseSpeed);
  let previous = pointerGain(preciseSpeed);
  for (let step = 1; step <= steps; step += 1) {
    const gain = pointerGain(preciseSpeed + ((flickSpeed - preciseSpeed) * step) / steps);
    assert.ok(gain >= previous, `falls at step ${step}`);
    assert.ok(gain - previous <= (growth * 1.6) / steps, `jumps at step ${step}`);
    previous = gain;
  }
});

test('the sensitivity scales the gain linearly at every speed', () => {
  for (const speed of [0, preciseSpeed, 0.3, 0.55, flickSpeed, 3]) {
    for (const sensitivity of [0.5, 2, 3]) {
      const expected = pointerGain(speed) * sensitivity;
      assert.ok(Math.abs(pointerGain(speed, sensitivity) - expected) < 1e-9, `speed ${speed} × ${sensitivity}`);
    }
  }
});

// Moves of 8 CSS pixels along x at the given times after a touch at 0; the
// speeds the meter gave after each.
function measure(times) {
  const meter = new SpeedMeter();
  meter.start(0);
  return times.map((time) => meter.add(8, 0, time));
}

test('the speed comes from the events\' own timestamps and ignores one event out of step', () => {
  const cases = [
    { name: 'steady', times: [16, 32, 48, 64, 80, 96], speed: 0.5, within: 1e-9 },
    // Every event 8 px on, but one stamped 6 ms early: alone it would read
    // 0.8 and then 0.36 px/ms.
    { name: 'one early event', times: [16, 32, 42, 64, 80, 96], speed: 0.5, within: 0.1 },
    { name: 'one late event', times: [16, 32, 54, 64, 80, 96], speed: 0.5, within: 0.1 },
  ];
  for (const { name, times, speed, within } of cases) {
    for (const [index, measured] of measure(times).entries()) {
      assert.ok(Math.abs(measured - speed) <= within, `${name}, event ${index}: ${measured}`);
    }
  }
  const meter = new SpeedMeter();
  meter.start(100);
  assert.ok(Math.abs(meter.add(3, 4, 110) - 0.5) < 1e-9, 'a diagonal move counts its length');
});

test('events at one instant add their travel to it, and a new touch forgets the last one', () => {
  const meter = new SpeedMeter();
  meter.start(0);
  assert.equal(meter.add(10, 0, 10), 1);
  assert.equal(meter.add(10, 0, 10), 1, 'the same instant keeps the speed');
  assert.equal(meter.add(10, 0, 20), 1.5, 'and its travel counts with the next');

  meter.start(1000);
  assert.equal(meter.add(1, 0, 1020), 0.05, 'the flick before the touch is forgotten');
});

test('the speed follows the finger once the window has passed', () => {
  const meter = new SpeedMeter();
  meter.start(0);
  let time = 0;
  for (let i = 0; i < 10; i += 1) meter.add(32, 0, (time += 16));
  assert.equal(meter.speed, 2);
  for (let i = 0; i < Math.ceil(speedWindow / 16) + 1; i += 1) meter.add(1.6, 0, (time += 16));
  assert.ok(Math.abs(meter.speed - 0.1) < 1e-9, `${meter.speed}`);
});

test('scrolling follows the fingers when natural, goes against them when traditional, scaled by its speed', () => {
  const cases = [
    { travel: 10, speed: 1, natural: true, amount: 10 },
    { travel: 10, speed: 1, natural: false, amount: -10 },
    { travel: -6, speed: 1, natural: false, amount: 6 },
    { travel: 10, speed: 2.5, natural: true, amount: 25 },
    { travel: 10, speed: 0.5, natural: false, amount: -5 },
  ];
  for (const { travel, speed, natural, amount } of cases) {
    assert.equal(scrollAmount(travel, speed, natural), amount, JSON.stringify({ travel, speed, natural }));
  }
});
