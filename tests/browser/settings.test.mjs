// The remote's remembered settings, in node alone: what a phone kept is
// used where it makes sense, and nothing it kept can break the remote.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultSettings, settingsFrom } from '../../resources/web/settings.js';

test('remembered settings are used where they make sense, the defaults elsewhere', () => {
  const changed = { pointerSpeed: 2.5, scrollSpeed: 0.5, naturalScrolling: false, showButtons: true, keepScreenOn: false };
  const cases = [
    { name: 'nothing kept', text: '', settings: defaultSettings },
    { name: 'not JSON', text: '{pointerSpeed: 2', settings: defaultSettings },
    { name: 'not an object', text: '2', settings: defaultSettings },
    { name: 'null', text: 'null', settings: defaultSettings },
    { name: 'all changed', text: JSON.stringify(changed), settings: changed },
    { name: 'some kept', text: '{"pointerSpeed":2}', settings: { ...defaultSettings, pointerSpeed: 2 } },
    { name: 'at the ends of the range', text: '{"pointerSpeed":0.5,"scrollSpeed":3}', settings: { ...defaultSettings, pointerSpeed: 0.5, scrollSpeed: 3 } },
    { name: 'out of range', text: '{"pointerSpeed":40,"scrollSpeed":0}', settings: defaultSettings },
    { name: 'not a number', text: '{"pointerSpeed":"2","scrollSpeed":null}', settings: defaultSettings },
    { name: 'not finite', text: '{"pointerSpeed":1e999}', settings: defaultSettings },
    { name: 'not a boolean', text: '{"naturalScrolling":"no","showButtons":1}', settings: defaultSettings },
    { name: 'unknown names dropped', text: '{"theme":"red","showButtons":true}', settings: { ...defaultSettings, showButtons: true } },
  ];
  for (const { name, text, settings } of cases) {
    assert.deepEqual(settingsFrom(text), settings, name);
  }
});
