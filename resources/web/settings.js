// The remote's settings: how the touchpad feels and what the page shows,
// remembered by this phone's browser and applied the moment they change.

import { keep, kept } from './storage.js';

const storageKey = 'quillfern.settings';

// Each slider's range; a remembered value outside it is brought back in.
const ranges = {
  pointerSpeed: { min: 0.5, max: 3, step: 0.25 },
  scrollSpeed: { min: 0.5, max: 3, step: 0.25 },
};

export const defaultSettings = Object.freeze({
  pointerSpeed: 1,
  scrollSpeed: 1,
  naturalScrolling: true,
  showButtons: false,
  keepScreenOn: true,
});

function within(value, { min, max }) {
  return typeof value === 'number' && value >= min && value <= max;
}

// Whatever is kept that still makes sense, the defaults for the rest: a
// page of another version, or a hand-edited store, never breaks the remote.
export function settingsFrom(text) {
  let kept = {};
  try {
    const parsed = JSON.parse(text);
    if (parsed && typeof parsed === 'object') kept = parsed;
  } catch {
    // Nothing usable was kept.
  }
  const settings = { ...defaultSettings };
  for (const [name, fallback] of Object.entries(defaultSettings)) {
    const value = kept[name];
    const usable = name in ranges ? within(value, ranges[name]) : typeof value === typeof fallback;
    if (usable) settings[name] = value;
  }
  return settings;
}

export class Settings {
  constructor() {
    this.values = settingsFrom(kept(storageKey));
    this.listeners = [];
  }

  // Calls `listener` with the settings now and on every change.
  watch(listener) {
    this.listeners.push(listener);
    listener(this.values);
  }

  change(name, value) {
    this.values = settingsFrom(JSON.stringify({ ...this.values, [name]: value }));
    // A browser that keeps nothing still applies them until the page goes.
    keep(storageKey, JSON.stringify(this.values));
    for (const listener of this.listeners) listener(this.values);
  }
}

const percent = new Intl.NumberFormat(undefined, { style: 'percent' });

// A level or a factor as a screen reader says it, in the phone's language.
export function percentText(fraction) {
  return percent.format(fraction);
}

// The sheet that shows and changes the settings. Its controls are named
// after the settings they change (data-setting), and read as numbers,
// booleans or the scrolling direction's radio buttons.
export class SettingsSheet {
  constructor(dialog, opener, settings) {
    this.dialog = dialog;
    this.settings = settings;
    for (const [name, range] of Object.entries(ranges)) {
      const slider = this.control(name);
      Object.assign(slider, { min: String(range.min), max: String(range.max), step: String(range.step) });
      slider.addEventListener('input', () => settings.change(name, Number(slider.value)));
    }
    for (const name of ['showButtons', 'keepScreenOn']) {
      const box = this.control(name);
      box.addEventListener('change', () => settings.change(name, box.checked));
    }
    for (const radio of dialog.querySelectorAll('[name="scroll-direction"]')) {
      radio.addEventListener('change', () => settings.change('naturalScrolling', radio.value === 'natural'));
    }
    opener.addEventListener('click', () => dialog.showModal());
    // A tap on the dimmed page around the sheet closes it too.
    dialog.addEventListener('click', (e) => {
      if (e.target === dialog) dialog.close();
    });
    settings.watch((values) => this.show(values));
  }

  control(name) {
    return this.dialog.querySelector(`[data-setting="${name}"]`);
  }

  show(values) {
    for (const name of Object.keys(ranges)) {
      const slider = this.control(name);
      slider.value = String(values[name]);
      slider.setAttribute('aria-valuetext', percentText(values[name]));
    }
    this.control('showButtons').checked = values.showButtons;
    this.control('keepScreenOn').checked = values.keepScreenOn;
    for (const radio of this.dialog.querySelectorAll('[name="scroll-direction"]')) {
      radio.checked = (radio.value === 'natural') === values.naturalScrolling;
    }
  }

  close() {
    if (this.dialog.open) this.dialog.close();
  }
}
