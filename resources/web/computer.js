// The Computer tab: a web address to open in the computer's browser, and
// the computer's power actions. Every action but locking the screen ends
// what the user at the computer is doing, so it is only sent once this
// phone's user confirmed it, and the desktop asks for that confirmation to
// be sent back before it acts.

import * as l10n from './l10n.js';

export const powerActions = ['lockScreen', 'suspend', 'restart', 'powerOff', 'logOut'];

// How long after its user confirmed this page still takes the desktop's
// request to confirm as an answer to that confirmation.
const confirmationWait = 10000;

// The first http or https address in what another app shared: a browser
// shares a page as `url`, many apps as `text` with words around it.
export function sharedAddress(query) {
  for (const name of ['url', 'text', 'title']) {
    const found = /https?:\/\/\S+/i.exec(query.get(name) ?? '');
    if (found) return found[0];
  }
  return '';
}

export class ComputerPanel {
  // `send` sends one event; `toast(text, good)` tells the outcome.
  constructor({ root, dialog, send, toast, now = () => Date.now() }) {
    this.root = root;
    this.dialog = dialog;
    this.send = send;
    this.toast = toast;
    this.now = now;
    this.tiles = new Map([...root.querySelectorAll('[data-power]')].map((tile) => [tile.dataset.power, tile]));
    this.field = root.querySelector('#link-field');
    this.confirmed = null;
    for (const [action, tile] of this.tiles) tile.addEventListener('click', () => this.ask(action));
    root.querySelector('#link-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.openLink();
    });
    dialog.addEventListener('close', () => {
      if (dialog.returnValue === 'confirm' && this.asking) this.confirm(this.asking);
      this.asking = null;
    });
  }

  // Shows only what the computer offers; nothing until it said.
  showOffered(offered) {
    const actions = Array.isArray(offered) ? offered : [];
    for (const [action, tile] of this.tiles) tile.hidden = !actions.includes(action);
    this.root.querySelector('#power-none').hidden = actions.some((action) => this.tiles.has(action));
  }

  reset() {
    this.confirmed = null;
    if (this.dialog.open) this.dialog.close('cancel');
  }

  prefillAddress(address) {
    this.field.value = address;
  }

  openLink() {
    const address = this.field.value.trim();
    if (!address) {
      this.toast(l10n.text('computer.link.noAddress'), false);
      return;
    }
    this.send({ type: 'openLink', char: address });
  }

  ask(action) {
    if (action === 'lockScreen') {
      this.send({ type: action });
      return;
    }
    this.asking = action;
    this.dialog.querySelector('#power-confirm-title').textContent = l10n.text(`computer.confirm.${action}`);
    const yes = this.dialog.querySelector('#power-confirm-yes');
    yes.textContent = l10n.text(`computer.${action}`);
    yes.classList.toggle('danger', action === 'powerOff');
    this.dialog.returnValue = '';
    this.dialog.showModal();
  }

  confirm(action) {
    this.confirmed = { action, at: this.now() };
    this.send({ type: action });
  }

  // True when the reply was this panel's.
  receive(reply) {
    if (reply.action === 'powerActions') {
      this.showOffered(reply.offered);
      return true;
    }
    if (reply.action === 'openLink') {
      this.toast(l10n.text(`computer.link.${reply.success ? 'opened' : reasonOr(reply.reason, linkReasons, 'notOpened')}`), reply.success);
      return true;
    }
    if (!powerActions.includes(reply.action)) return false;
    if (reply.reason === 'needsConfirmation') {
      // Another phone's ask, or one this phone's user never confirmed,
      // goes unanswered and lapses on the desktop.
      const confirmed = this.confirmed;
      if (confirmed?.action === reply.action && this.now() - confirmed.at <= confirmationWait && typeof reply.confirmation === 'string') {
        this.confirmed = null;
        this.send({ type: reply.action, char: reply.confirmation });
      }
      return true;
    }
    this.toast(l10n.text(reply.success ? `computer.done.${reply.action}` : `computer.power.${reasonOr(reply.reason, powerReasons, 'refused')}`), reply.success);
    return true;
  }
}

const linkReasons = ['noAddress', 'tooLong', 'controlCharacter', 'notWebAddress', 'notOpened'];
const powerReasons = ['notOffered', 'refused', 'unconfirmed'];

function reasonOr(reason, known, fallback) {
  return known.includes(reason) ? reason : fallback;
}
