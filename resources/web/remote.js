// The web remote: joins the desktop's link the way a phone app does and
// turns touches, typing and buttons into the link's input events.

import * as l10n from './l10n.js';
import { Link } from './link.js';
import { MouseButtons } from './buttons.js';
import { ComputerPanel, sharedAddress } from './computer.js';
import { ModifierStrip } from './modifiers.js';
import { Presenter } from './presenter.js';
import { MotionCoalescer } from './coalescer.js';
import { Drag } from './drag.js';
import { touchTiming } from './gestures.js';
import { pointerGain, scrollAmount } from './motion.js';
import { LevelSlider } from './levels.js';
import { Settings, SettingsSheet } from './settings.js';
import { discard, keep, kept } from './storage.js';
import { PageState, screens } from './state.js';
import { Switcher } from './switcher.js';
import { Touchpad } from './touchpad.js';
import { TypingField } from './typing.js';
import { ScreenWakeLock } from './wakelock.js';
import { NowPlayingCard } from './nowplaying.js';
import { UserTiles } from './tiles.js';

const nameStorageKey = 'quillfern.phoneName';
const tabStorageKey = 'quillfern.tab';
const credentialStorageKey = 'quillfern.credential';

// In milliseconds, from a volume or brightness key to asking for the level
// it set.
const mediaStateSettle = 350;
// A trusted phone whose link is down tries again after these pauses, in
// milliseconds; the last one repeats for as long as the page is in view.
const retryPauses = [1000, 2000, 4000, 8000, 16000, 30000];
// The desktop forgot this phone: it completes the upgrade and closes at once,
// since a browser is never shown the status of a refused one.
const untrustedCloseCode = 4403;
// Ends the desktop chose: its user disconnected the phone, or the phone broke
// a limit. Coming back by itself would undo that.
const deliberateCloseCodes = new Set([1000, 1008, 1009]);

const endings = {
  declined: {
    symbol: '#i-blocked',
    tone: 'bad',
    title: 'ended.declined.title',
    detail: 'ended.declined.detail',
    action: 'ended.askAgain',
  },
  dropped: {
    symbol: '#i-unlink',
    tone: 'warn',
    title: 'ended.dropped.title',
    detail: 'ended.dropped.detail',
    action: 'ended.reconnect',
  },
  unreachable: {
    symbol: '#i-off',
    tone: 'warn',
    title: 'ended.unreachable.title',
    detail: 'ended.unreachable.detail',
    action: 'ended.tryAgain',
  },
  untrusted: {
    symbol: '#i-untrusted',
    tone: 'bad',
    title: 'ended.untrusted.title',
    detail: 'ended.untrusted.detail',
    action: 'ended.askAgain',
  },
  left: {
    symbol: '#i-power',
    tone: 'calm',
    title: 'ended.left.title',
    detail: 'ended.left.detail',
    action: 'ended.reconnect',
  },
};

const byId = (id) => document.getElementById(id);

// The panel's code carries a pairing secret in the address's fragment, which
// no request, log or Referer ever holds. It leaves the address bar at once,
// so that it is neither bookmarked nor shown, and lives in memory only.
function takePairingSecret() {
  const secret = new URLSearchParams(location.hash.slice(1)).get('pair');
  if (secret === null) return '';
  history.replaceState(history.state, '', `${location.pathname}${location.search}`);
  return secret;
}

// ---- Screens: drawn from the page's state alone ----

const screenIds = {
  [screens.noTexts]: 'screen-no-texts',
  [screens.setup]: 'screen-setup',
  [screens.waiting]: 'screen-waiting',
  [screens.ended]: 'screen-ended',
  [screens.remote]: 'screen-remote',
};

const linkStateTitles = { up: 'link.connected', reconnecting: 'link.reconnecting', fallback: 'link.fallback' };

function setData(name, value) {
  if (value) document.body.dataset[name] = value;
  else delete document.body.dataset[name];
}

function render(state) {
  const { screen } = state;
  if (screen !== screens.remote) settingsSheet.close();
  if (screen === screens.noTexts) showTextsMissing();
  else byId('screen-no-texts')?.remove();
  for (const [name, id] of Object.entries(screenIds)) {
    const element = byId(id);
    if (element) element.hidden = name !== screen;
  }
  setData('screen', screenIds[screen]);
  setData('link', screen === screens.remote ? state.linkState : '');
  setData('ending', screen === screens.ended ? state.ending : '');
  if (screen === screens.waiting) byId('waiting-name').textContent = state.phoneName;
  if (screen === screens.remote) {
    byId('remote-name').textContent = `${state.phoneName} · ${location.hostname}`;
    const shown = state.linkState === 'up' && state.link?.overHttps ? 'fallback' : state.linkState;
    byId('link-state').textContent = l10n.text(linkStateTitles[shown]);
  }
  if (screen === screens.ended) {
    const ending = endings[state.ending];
    byId('ended-symbol').setAttribute('href', ending.symbol);
    byId('ended-icon').dataset.tone = ending.tone;
    byId('ended-title').textContent = l10n.text(ending.title);
    byId('ended-detail').textContent = l10n.text(ending.detail);
    byId('reconnect').textContent = l10n.text(ending.action);
  }
}

// Without a table there is no text in the phone's language: the screen
// that says so carries its own English words (English being the desktop's
// own fallback), and is only put into the page when it is needed, so that
// a page with its texts holds no word outside them.
function showTextsMissing() {
  if (byId('screen-no-texts')) return;
  byId('app').append(byId('no-texts-template').content.cloneNode(true));
  byId('retry-texts').addEventListener('click', start);
}

// ---- The link ----

const state = new PageState(render, { phoneName: kept(nameStorageKey), pairingSecret: takePairingSecret() });

// A phone the desktop gave a credential comes back without a prompt, so it
// may reconnect by itself; any other would raise a prompt nobody is at.
function trusted() {
  return kept(credentialStorageKey) !== '';
}

function send(event) {
  state.link?.send(event);
}

function connect() {
  dropLink();
  cancelRetry();
  state.linkWanted = true;
  const pairing = state.pairingSecret;
  const credential = kept(credentialStorageKey);
  const link = new Link({ name: state.phoneName, pairing, credential }, {
    opened: () => {
      state.retries = 0;
      if (pairing) state.pairingSecret = '';
      enterRemote();
    },
    message: receive,
    ended: ({ code, opened }) => {
      state.link = null;
      if (pairing) state.pairingSecret = '';
      leaveRemote();
      linkEnded(code, opened);
    },
  });
  state.link = link;
  if (credential && !pairing) state.reconnecting();
  else state.awaitApproval();
  link.open();
}

// A link closed here reports no end, which would be taken for a refusal.
function dropLink() {
  if (!state.link) return;
  state.link.close();
  state.link = null;
  leaveRemote();
}

function cancelRetry() {
  clearTimeout(state.retryTimer);
  state.retryTimer = 0;
}

function endLink(reason) {
  state.linkWanted = false;
  cancelRetry();
  state.ended(reason);
}

function letGo() {
  state.linkWanted = false;
  cancelRetry();
  dropLink();
}

async function linkEnded(code, opened) {
  if (code === untrustedCloseCode) {
    endLink('untrusted');
  } else if (opened) {
    if (trusted() && !deliberateCloseCodes.has(code)) retryLater();
    else endLink('dropped');
  } else {
    // A page is shown the status of neither a refused WebSocket upgrade nor
    // a refused stream. A computer that still serves this page is there and
    // said no (or nobody answered the prompt); one that does not is out of
    // reach.
    const answered = await computerAnswers();
    if (state.link || !state.linkWanted) return;
    if (answered) endLink('declined');
    else if (trusted()) retryLater();
    else endLink('unreachable');
  }
}

async function computerAnswers() {
  try {
    const probe = await fetch('/icon.svg', { cache: 'no-store' });
    return probe.ok;
  } catch {
    return false;
  }
}

function retryLater() {
  state.reconnecting();
  if (state.suspended) return;
  const pause = retryPauses[Math.min(state.retries, retryPauses.length - 1)];
  state.retries += 1;
  cancelRetry();
  state.retryTimer = setTimeout(connect, pause);
}

function receive(text) {
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    return;
  }
  if (computer.receive(reply)) return;
  switch (reply.action) {
    case 'deviceCredential':
      if (reply.success && typeof reply.credential === 'string' && reply.credential) {
        keep(credentialStorageKey, reply.credential);
      }
      break;
    case 'mediaState':
      volume.showDesktopLevel(reply.volumeLevel);
      brightness.showDesktopLevel(reply.brightnessLevel);
      break;
    case 'nowPlaying':
      nowPlaying.show(reply);
      break;
    case 'artwork':
      nowPlaying.showArtworkReply(reply);
      break;
    case 'copy':
      showToast(l10n.text(reply.success ? 'toast.copied' : 'toast.notCopied'), reply.success);
      break;
    case 'paste':
      showToast(l10n.text(reply.success ? 'toast.pasted' : 'toast.notPasted'), reply.success);
      break;
    case 'shortcuts':
      modifiers.nameSuperKey(reply.superKey);
      userTiles.show(reply.tiles);
      break;
    default:
      break;
  }
}

function enterRemote() {
  state.linkUp();
  send({ type: 'requestMediaState' });
  send({ type: 'requestPowerActions' });
  // Only a phone that looks at its Media tab follows what plays.
  if (!byId('panel-media').hidden) send({ type: 'requestNowPlaying' });
  send({ type: 'requestShortcuts' });
  wakeLock.connected = true;
}

function leaveRemote() {
  touchpad.reset();
  drag.drop();
  motion.clear();
  switcher.reset();
  typing.forget();
  volume.reset();
  brightness.reset();
  mouseButtons.reset();
  computer.reset();
  nowPlaying.reset();
  modifiers.forget();
  presenter.reset();
  clearTimeout(state.mediaStateTimer);
  wakeLock.connected = false;
}

// ---- Coming back: a trusted phone lets go while out of view, and links
// again the moment it is back ----

function suspend() {
  // A phone put away mid-gesture must not leave the switcher key or a
  // dragged thing held; the drag ends before the modifiers it carries.
  switcher.release();
  mouseButtons.lift(false);
  touchpad.cancel();
  typing.letGoOfHeldKey();
  modifiers.releaseAll();
  presenter.lift();
  if (!trusted()) return;
  state.suspended = true;
  cancelRetry();
  hideToast();
  if (state.link) dropLink();
  if (state.linkWanted) state.reconnecting();
}

function resume({ evenIfLinked = false } = {}) {
  if (document.visibilityState !== 'visible') return;
  state.suspended = false;
  // A link on its way up is not asked for twice: a page that loads is shown
  // too, and each request would be an invitation of its own.
  if (state.link && !evenIfLinked) return;
  if (!state.linkWanted || !trusted()) return;
  state.retries = 0;
  connect();
}

document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') suspend();
  else resume();
});
window.addEventListener('pagehide', suspend);
document.addEventListener('freeze', suspend);
window.addEventListener('pageshow', () => resume());
document.addEventListener('resume', () => resume());
// A link that outlived the network is dead even if it looks open.
window.addEventListener('online', () => resume({ evenIfLinked: true }));

// ---- Motion and the events after it ----

const motion = new MotionCoalescer(send);

// Anything but motion goes out after the motion before it, with the
// modifiers the strip holds around it.
function sendNow(event) {
  motion.flush();
  modifiers.send(event);
}

// The finger's travel, faster or slower with its speed.
function addMove(dx, dy, speed) {
  mouseButtons.pointerMoving();
  const gain = pointerGain(speed, settings.values.pointerSpeed);
  motion.addMove(dx * gain, dy * gain);
}

function addScroll(dx, dy) {
  const { scrollSpeed, naturalScrolling } = settings.values;
  motion.addScroll(scrollAmount(dx, scrollSpeed, naturalScrolling), scrollAmount(dy, scrollSpeed, naturalScrolling));
}

// ---- Touchpad ----

function touchpadAction(action) {
  switch (action.type) {
    case 'move':
      addMove(action.dx, action.dy, action.speed);
      break;
    case 'scroll':
      addScroll(action.dx, action.dy);
      break;
    case 'moveEnd':
      motion.flush();
      break;
    case 'scrollEnd':
      sendNow({ type: 'scrollEnd' });
      motion.endScroll();
      break;
    case 'dragStart':
      drag.start('touchpad');
      break;
    case 'dragEnd':
      drag.end('touchpad');
      break;
    default:
      sendNow({ type: action.type });
      break;
  }
}

// ---- Toast ----

function showToast(text, good) {
  const toast = byId('toast');
  toast.textContent = text;
  toast.classList.toggle('bad', !good);
  toast.classList.add('shown');
  clearTimeout(state.toastTimer);
  state.toastTimer = setTimeout(hideToast, 2400);
}

function hideToast() {
  clearTimeout(state.toastTimer);
  state.toastTimer = 0;
  byId('toast').classList.remove('shown');
}

// ---- Tabs ----

const tabs = ['keys', 'shortcuts', 'media', 'computer', 'presenter'];

function selectTab(name) {
  // A modifier tapped and left unused goes with the keyboard it was on.
  if (state.tab === 'keys' && name !== 'keys') modifiers.releaseAll();
  state.tab = name;
  document.body.dataset.tab = name;
  for (const tab of tabs) {
    const selected = tab === name;
    byId(`tab-${tab}`).setAttribute('aria-selected', String(selected));
    byId(`panel-${tab}`).hidden = !selected;
  }
  keep(tabStorageKey, name);
  if (name === 'media') {
    send({ type: 'requestMediaState' });
    send({ type: 'requestNowPlaying' });
  }
  if (name === 'computer') send({ type: 'requestPowerActions' });
}

// ---- Wiring ----

const modifiers = new ModifierStrip(byId('modifier-strip'), send);
const presenter = new Presenter(byId('panel-presenter'), sendNow, () => state.tab === 'presenter');
const settings = new Settings();
const wakeLock = new ScreenWakeLock();
const drag = new Drag(sendNow, (holder) => {
  if (holder) navigator.vibrate?.(12);
  byId('touchpad').classList.toggle('dragging', holder === 'touchpad');
  byId('mouse-buttons').classList.toggle('dragging', holder === 'button');
});
const mouseButtons = new MouseButtons(byId('mouse-buttons'), sendNow, touchTiming.holdToDrag, drag);
const settingsSheet = new SettingsSheet(byId('settings'), byId('open-settings'), settings);
settings.watch((values) => {
  mouseButtons.shown = values.showButtons;
  wakeLock.enabled = values.keepScreenOn;
});
const touchpad = new Touchpad(byId('touchpad'), touchpadAction);
const typing = new TypingField(byId('type-field'), byId('screen-remote'), { send: sendNow, modifiers });
const switcher = new Switcher(byId('switcher'), sendNow);
const volume = new LevelSlider(byId('volume'), 'setVolume', sendNow);
const brightness = new LevelSlider(byId('brightness'), 'setBrightness', sendNow);
// The media keys stay for a desktop without a player that says what it plays.
const nowPlaying = new NowPlayingCard(byId('now-playing'), sendNow, (shown) => {
  byId('media-keys').hidden = shown;
});
const userTiles = new UserTiles(byId('user-tiles'), sendNow);

for (const button of document.querySelectorAll('[data-event]')) {
  const type = button.dataset.event;
  button.addEventListener('click', () => {
    sendNow({ type });
    // The desktop's own step decides the new level; ask for it once the
    // key has been acted on.
    if (/^(volume|brightness)(Up|Down)$/.test(type)) {
      clearTimeout(state.mediaStateTimer);
      state.mediaStateTimer = setTimeout(() => send({ type: 'requestMediaState' }), mediaStateSettle);
    }
  });
}

const computer = new ComputerPanel({ root: byId('panel-computer'), dialog: byId('power-confirm'), send: sendNow, toast: showToast });

for (const tab of tabs) byId(`tab-${tab}`).addEventListener('click', () => selectTab(tab));
// A page another app shared to this one, through the installed remote's
// share target, arrives as its query. The address waits in the field for
// the user's tap: a link on any web site can open this page with a query
// of its choosing, so nothing opens on the computer without that tap.
const shared = sharedAddress(new URLSearchParams(location.search));
if (location.search) history.replaceState(null, '', location.pathname + location.hash);
if (shared) computer.prefillAddress(shared);
selectTab(shared ? 'computer' : tabs.includes(kept(tabStorageKey)) ? kept(tabStorageKey) : 'keys');

function guessedName() {
  const agent = navigator.userAgent;
  if (/iPhone/.test(agent)) return 'iPhone';
  if (/iPad/.test(agent)) return 'iPad';
  if (/Android/.test(agent)) return l10n.text('setup.androidPhone');
  return '';
}

function askForName() {
  byId('phone-name').value = state.phoneName || guessedName();
  state.askName();
}

byId('name-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const name = byId('phone-name').value.trim();
  if (!name) return;
  state.phoneName = name;
  keep(nameStorageKey, name);
  byId('phone-name').blur();
  connect();
});

byId('cancel').addEventListener('click', () => {
  letGo();
  askForName();
});

byId('disconnect').addEventListener('click', () => {
  letGo();
  state.ended('left');
});

byId('reconnect').addEventListener('click', () => {
  // Asking again goes through the prompt, as a phone never trusted would.
  if (state.ending === 'untrusted') discard(credentialStorageKey);
  connect();
});
byId('rename').addEventListener('click', askForName);

async function start() {
  state.loadingTexts();
  if (!(await l10n.localizePage())) {
    state.textsMissing();
    return;
  }
  if (state.phoneName) connect();
  else askForName();
}

start();
