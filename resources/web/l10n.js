// The page's texts in the phone's language: one of the languages the
// desktop speaks, chosen from the browser's preferred languages by the
// desktop's own rules, from the tables served beside the page.

export const supportedLanguages = ['en', 'fr', 'de', 'es', 'it', 'pt', 'hi', 'zh', 'ja'];
const defaultLanguage = 'en';

let texts = new Map();

// "zh-Hant-TW" and "pt_BR" both name their language first.
function languagePart(identifier) {
  return identifier.split(/[-_.@]/, 1)[0];
}

export function chooseLanguage(preferredLanguages) {
  for (const identifier of preferredLanguages) {
    const code = languagePart(identifier);
    if (supportedLanguages.includes(code)) return code;
  }
  return defaultLanguage;
}

// `%1`, `%2` stand for the values in order.
export function text(key, ...values) {
  const format = texts.get(key) ?? key;
  return format.replace(/%(\d)/g, (placeholder, position) => values[position - 1] ?? placeholder);
}

// A table is taken whole or not at all, as the desktop takes its own.
async function fetchTable(code) {
  try {
    const response = await fetch(`/l10n/${code}.json`, { cache: 'no-store' });
    if (!response.ok) return null;
    const table = await response.json();
    if (typeof table !== 'object' || table === null || Array.isArray(table)) return null;
    const entries = Object.entries(table);
    return entries.every(([, value]) => typeof value === 'string') ? new Map(entries) : null;
  } catch {
    return null;
  }
}

// The chosen language's table, or else the English one: never keys. Null
// when neither came, which the page says in its built-in words.
async function loadTable(code) {
  for (const candidate of new Set([code, defaultLanguage])) {
    const table = await fetchTable(candidate);
    if (table) return { code: candidate, table };
  }
  return null;
}

// A text's %1, %2 stand for the element's own child elements, in order, so
// that a word set apart sits where the language puts it.
function fill(element, key) {
  const children = Array.from(element.children);
  const parts = text(key).split(/(%\d)/).map((part) => {
    const placeholder = /^%(\d)$/.exec(part);
    return placeholder ? children[placeholder[1] - 1] : part;
  });
  element.textContent = '';
  element.append(...parts.filter((part) => part !== undefined && part !== ''));
}

function fillMarked(root) {
  for (const element of root.querySelectorAll('[data-l10n]')) fill(element, element.dataset.l10n);
  for (const element of root.querySelectorAll('[data-l10n-label]')) {
    element.setAttribute('aria-label', text(element.dataset.l10nLabel));
  }
  for (const element of root.querySelectorAll('[data-l10n-alt]')) {
    element.setAttribute('alt', text(element.dataset.l10nAlt));
  }
  for (const element of root.querySelectorAll('[data-l10n-placeholder]')) {
    element.setAttribute('placeholder', text(element.dataset.l10nPlaceholder));
  }
}

// Resolves once every marked text of the page is in the phone's language,
// with that language's code, or with null when no table could be had; the
// page shows nothing before.
export async function localizePage(preferredLanguages = navigator.languages ?? [navigator.language]) {
  const loaded = await loadTable(chooseLanguage(preferredLanguages));
  if (!loaded) return null;
  const { code, table } = loaded;
  texts = table;
  document.documentElement.lang = code;
  fillMarked(document);
  return code;
}
