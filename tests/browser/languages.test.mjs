// The web remote in each language the desktop speaks, in Debian's Chromium
// set to that language, against the real quillfern binary: every text,
// accessible name and placeholder the page shows is its language's table
// text, never a key and never English where a table exists.
//
// Needs what harness.mjs needs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Phone, RunningApp, userTakesAMoment } from './harness.mjs';

const languages = [
  { locale: 'en-US', code: 'en' },
  { locale: 'fr-FR', code: 'fr' },
  { locale: 'de-DE', code: 'de' },
  { locale: 'es-ES', code: 'es' },
  { locale: 'it-IT', code: 'it' },
  { locale: 'pt-BR', code: 'pt' },
  { locale: 'hi-IN', code: 'hi' },
  { locale: 'zh-CN', code: 'zh' },
  { locale: 'ja-JP', code: 'ja' },
];
const screenshotLanguages = new Set(['de', 'ja', 'hi']);
const tables = Object.fromEntries(languages.map(({ code }) => [
  code,
  JSON.parse(readFileSync(new URL(`../../resources/web/l10n/${code}.json`, import.meta.url), 'utf8')),
]));
const keyPattern = /^[a-z]+\.[a-zA-Z.]+$/;

const app = new RunningApp();
let address = '';

before(async () => {
  await app.start();
  address = `https://127.0.0.1:${app.port}/`;
});

after(async () => {
  await app.dispose();
});

// Everything under `selector` that a user reads or a screen reader speaks,
// each with the key of the table text it came from, if any.
function readOut(selector) {
  const root = document.querySelector(selector);
  const texts = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    texts.push({
      text: node.textContent,
      key: node.parentElement.closest('[data-l10n]')?.dataset.l10n ?? null,
      id: node.parentElement.closest('[id]')?.id ?? null,
    });
  }
  const attribute = (name, keyAttribute) => Array.from(root.querySelectorAll(`[${name}]`), (element) => ({
    text: element.getAttribute(name),
    key: element.getAttribute(keyAttribute),
  }));
  return {
    texts,
    marked: Array.from(root.querySelectorAll('[data-l10n]'), (element) => ({
      key: element.dataset.l10n,
      text: element.textContent,
      parts: Array.from(element.children, (child) => child.textContent),
    })),
    labels: attribute('aria-label', 'data-l10n-label'),
    placeholders: attribute('placeholder', 'data-l10n-placeholder'),
    title: document.title,
    lang: document.documentElement.lang,
  };
}

// `filled` names the elements whose text the script sets from the table,
// by id, with the key; `data` those that show the user's own data.
async function assertSpeaks(phone, code, selector, { filled = {}, data = [] } = {}) {
  const table = tables[code];
  const shown = await phone.page.evaluate(readOut, selector);
  const everything = [...shown.texts, ...shown.labels, ...shown.placeholders].map((item) => item.text);
  assert.deepEqual(everything.filter((text) => keyPattern.test(text.trim())), [], `${code}: keys shown`);
  assert.equal(shown.title, table['app.title']);
  assert.equal(shown.lang, code);
  for (const { key, text, parts } of shown.marked) {
    assert.equal(text, table[key].replace(/%(\d)/g, (placeholder, position) => parts[position - 1]), `${code} ${key}`);
  }
  for (const { text, key, id } of shown.texts) {
    if (key !== null || data.includes(id)) continue;
    assert.ok(id in filled, `${code}: "${text}" in #${id} comes from no table`);
    assert.equal(text, table[filled[id]], `${code} #${id}`);
  }
  for (const { text, key } of [...shown.labels, ...shown.placeholders]) {
    assert.ok(key, `${code}: "${text}" comes from no table`);
    assert.equal(text, table[key], `${code} ${key}`);
  }
}

// Lays the remote out as if it were shown, one panel after another, and
// names every table text cut short in its place.
function cutTexts() {
  document.getElementById('screen-setup').hidden = true;
  document.getElementById('screen-remote').hidden = false;
  const panels = Array.from(document.querySelectorAll('#screen-remote [role="tabpanel"]'));
  const cut = new Set();
  for (const panel of panels) {
    for (const other of panels) other.hidden = other !== panel;
    for (const element of document.querySelectorAll('#screen-remote [data-l10n]')) {
      if (element.offsetParent === null) continue;
      if (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1) {
        cut.add(element.dataset.l10n);
      }
    }
  }
  return [...cut];
}

async function openPhone(locale, prepare = async () => {}) {
  const phone = new Phone();
  await phone.open('about:blank', undefined, { locale });
  await prepare(phone.page);
  await phone.page.goto(address);
  return phone;
}

for (const { locale, code } of languages) {
  test(`a phone set to ${locale} gets the whole page in its table's texts, each whole in its place`, async () => {
    const phone = await openPhone(locale);
    try {
      await phone.page.locator('#screen-setup').waitFor();
      await assertSpeaks(phone, code, 'body');
      if (screenshotLanguages.has(code)) await phone.screenshot(`setup-${code}`);
      assert.deepEqual(await phone.page.evaluate(cutTexts), [], `${code}: texts cut short`);
      assert.deepEqual(phone.errors, []);
    } finally {
      await phone.close();
    }
  });
}

test('the waiting screen, the remote, its replies and its endings speak the phone\'s language', async () => {
  const code = 'ja';
  const table = tables[code];
  const phone = await openPhone('ja-JP');
  try {
    const page = phone.page;
    await page.locator('#screen-setup').waitFor();
    await page.locator('#phone-name').fill('Test phone');
    await phone.tapOn('#connect');
    await page.locator('#screen-waiting').waitFor();
    await assertSpeaks(phone, code, '#screen-waiting', { data: ['waiting-name'] });

    await app.pressOnPrompt('alt+a');
    await page.locator('#screen-remote').waitFor();
    await phone.waitForMessage('requestMediaState');
    await assertSpeaks(phone, code, '#screen-remote', { data: ['remote-name'] });
    await phone.screenshot(`remote-${code}`);

    await phone.tapOn('#tab-shortcuts');
    await phone.tapOn('[data-event="cmdPaste"]');
    await page.locator('#toast.shown').waitFor();
    assert.ok([table['toast.pasted'], table['toast.notPasted']].includes(await page.locator('#toast').textContent()));
    assert.deepEqual(phone.errors, []);

    const endings = [
      { reason: 'left', act: () => phone.tapOn('#disconnect'), action: 'ended.reconnect' },
      {
        reason: 'declined',
        act: async () => {
          const since = phone.requested.length;
          await phone.tapOn('#reconnect');
          await userTakesAMoment(phone, since);
          await app.pressOnPrompt('alt+d');
        },
        action: 'ended.askAgain',
      },
    ];
    for (const { reason, act, action } of endings) {
      await act();
      await page.locator(`body[data-ending="${reason}"] #screen-ended:not([hidden])`).waitFor();
      await assertSpeaks(phone, code, '#screen-ended', {
        filled: { 'ended-title': `ended.${reason}.title`, 'ended-detail': `ended.${reason}.detail`, reconnect: action },
      });
    }
  } finally {
    await phone.close();
  }
});

test('the page shows nothing until its texts are in', async () => {
  let requested;
  const asked = new Promise((resolve) => {
    requested = resolve;
  });
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  const phone = await openPhone('fr-FR', (page) => page.route('**/l10n/fr.json', async (route) => {
    requested();
    await released;
    await route.continue();
  }));
  try {
    await asked;
    const shownScreens = await phone.page.evaluate(() => Array.from(document.querySelectorAll('#app > :not([hidden])'), (screen) => screen.id));
    assert.deepEqual(shownScreens, []);
    release();
    await phone.page.locator('#screen-setup').waitFor();
    await assertSpeaks(phone, 'fr', 'body');
  } finally {
    release();
    await phone.close();
  }
});

test('a language table that cannot be used leaves the page in English, never in keys', async () => {
  const failures = [
    { what: 'refused', answer: (route) => route.abort() },
    { what: 'not found', answer: (route) => route.fulfill({ status: 404, body: '' }) },
    { what: 'not JSON', answer: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'Quillfern' }) },
    { what: 'a text that is not text', answer: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"app.title":3}' }) },
  ];
  for (const { what, answer } of failures) {
    const phone = await openPhone('de-DE', (page) => page.route('**/l10n/de.json', answer));
    try {
      await phone.page.locator('#screen-setup').waitFor();
      await assertSpeaks(phone, 'en', 'body');
    } catch (error) {
      error.message = `${what}: ${error.message}`;
      throw error;
    } finally {
      await phone.close();
    }
  }
});

test('a page that can have no table says so in its own English, asks no more by itself, and loads them when told', async () => {
  let refusing = true;
  let asked = 0;
  const phone = await openPhone('fr-FR', async (page) => {
    await page.clock.install();
    await page.route('**/l10n/*.json', (route) => {
      asked += 1;
      return refusing ? route.abort() : route.continue();
    });
  });
  try {
    const page = phone.page;
    await page.locator('#screen-no-texts').waitFor();
    const shownScreens = () => page.evaluate(() => Array.from(document.querySelectorAll('#app > :not([hidden])'), (screen) => screen.id));
    assert.deepEqual(await shownScreens(), ['screen-no-texts']);
    assert.equal(await page.evaluate(() => document.body.dataset.screen), 'screen-no-texts');
    assert.equal(await page.locator('#screen-no-texts h1').textContent(), 'The remote could not load its texts');
    assert.equal(await page.locator('#retry-texts').textContent(), 'Try again');
    assert.equal(asked, 2, 'French, then English');

    await page.clock.runFor(60000);
    assert.equal(asked, 2, 'a minute later, nothing was asked again');

    refusing = false;
    await phone.tapOn('#retry-texts');
    await page.locator('#screen-setup').waitFor();
    assert.deepEqual(await shownScreens(), ['screen-setup']);
    await assertSpeaks(phone, 'fr', 'body');
  } finally {
    await phone.close();
  }
});
