// The web remote's texts without a browser: every language's table against
// the English one, the keys the page asks for, and the language the page
// chooses from a browser's preferred languages.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';

const web = new URL('../../resources/web/', import.meta.url);
const read = (path) => readFileSync(new URL(path, web), 'utf8');

// The page's module is a plain .js file, which node takes for CommonJS by
// its name; loaded from its text it is the ES module a browser sees.
const l10n = await import(`data:text/javascript;base64,${Buffer.from(read('l10n.js')).toString('base64')}`);

const tables = Object.fromEntries(
  readdirSync(new URL('l10n/', web)).map((file) => [file.replace(/\.json$/, ''), JSON.parse(read(`l10n/${file}`))]),
);
const english = tables.en;
const keyPattern = /^[a-z]+\.[a-zA-Z.]+$/;

function placeholders(text) {
  return (text.match(/%\d/g) ?? []).sort();
}

test('there is one table for each language the desktop speaks, and no other', () => {
  assert.deepEqual(Object.keys(tables).sort(), [...l10n.supportedLanguages].sort());
});

test('every table has exactly the English keys, each with a text and the same placeholders', () => {
  for (const key of Object.keys(english)) assert.match(key, keyPattern);
  for (const [code, table] of Object.entries(tables)) {
    assert.deepEqual(Object.keys(table).sort(), Object.keys(english).sort(), `${code}: keys`);
    for (const [key, text] of Object.entries(table)) {
      assert.equal(typeof text, 'string', `${code} ${key}`);
      assert.notEqual(text.trim(), '', `${code} ${key} is empty`);
      assert.equal(text, text.trim(), `${code} ${key} has spaces at an end`);
      assert.deepEqual(placeholders(text), placeholders(english[key]), `${code} ${key}: placeholders`);
    }
  }
});

test('every key the page asks for has an English text', () => {
  const markup = read('index.html');
  const asked = [...markup.matchAll(/data-l10n(?:-label|-placeholder|-alt)?="([^"]*)"/g)].map((match) => match[1]);
  // In the scripts, a quoted name in one of the tables' groups is a key.
  const groups = new Set(Object.keys(english).map((key) => key.split('.')[0]));
  for (const file of readdirSync(web).filter((name) => name.endsWith('.js'))) {
    for (const [, literal] of read(file).matchAll(/'([a-z]+\.[a-zA-Z.]+)'/g)) {
      if (groups.has(literal.split('.')[0])) asked.push(literal);
    }
  }
  assert.ok(asked.length > 50, `${asked.length} keys found`);
  assert.deepEqual(asked.filter((key) => !(key in english)), []);
});

test('the language is the first preferred one the desktop speaks, by its language part', () => {
  const cases = [
    { preferred: ['de-DE', 'en'], chosen: 'de' },
    { preferred: ['zh-Hant-TW'], chosen: 'zh' },
    { preferred: ['zh-CN'], chosen: 'zh' },
    { preferred: ['pt_BR'], chosen: 'pt' },
    { preferred: ['ja'], chosen: 'ja' },
    { preferred: ['hi-IN'], chosen: 'hi' },
    { preferred: ['it.UTF-8'], chosen: 'it' },
    { preferred: ['es@euro'], chosen: 'es' },
    { preferred: ['sv', 'fr'], chosen: 'fr' },
    { preferred: ['fr-CA', 'de'], chosen: 'fr' },
    { preferred: ['en-GB', 'ja'], chosen: 'en' },
    { preferred: ['sv'], chosen: 'en' },
    { preferred: [], chosen: 'en' },
    { preferred: ['', 'es'], chosen: 'es' },
    { preferred: ['-de', 'it'], chosen: 'it' },
    { preferred: ['fra', 'deu'], chosen: 'en' },
    { preferred: ['german', 'ja-JP'], chosen: 'ja' },
  ];
  for (const { preferred, chosen } of cases) {
    assert.equal(l10n.chooseLanguage(preferred), chosen, JSON.stringify(preferred));
  }
});
