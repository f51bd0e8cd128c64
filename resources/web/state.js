// Where the page stands, as one object: the screen it shows and why, and
// what the link to the desktop is doing. The screen changes only through
// the transitions below, and each of them has the page drawn anew from this
// object alone, so no two parts of the page can disagree on what is shown.

export const screens = Object.freeze({
  // Before the page's texts are in: nothing is shown.
  loading: 'loading',
  // No table of texts could be had.
  noTexts: 'noTexts',
  setup: 'setup',
  // The desktop's user is asked to let this phone in.
  waiting: 'waiting',
  remote: 'remote',
  ended: 'ended',
});

export class PageState {
  // `render` draws the page from the state after every transition.
  constructor(render, { phoneName = '', pairingSecret = '' } = {}) {
    this.render = render;
    this.screen = screens.loading;
    // On the ended screen: why the link ended.
    this.ending = '';
    // On the remote: 'up', or 'reconnecting' for a trusted phone whose link
    // is on its way back.
    this.linkState = '';
    this.phoneName = phoneName;
    // Presented once, by the first link that opens with it.
    this.pairingSecret = pairingSecret;
    this.link = null;
    // Whether the phone wants its link up: false once it ended on purpose,
    // on either side, or was refused.
    this.linkWanted = false;
    // Hidden or frozen: no link, no timer.
    this.suspended = false;
    this.retryTimer = 0;
    this.retries = 0;
    this.tab = '';
    // The page's own waits: the toast's, and the pause before asking the
    // desktop for a level its keys just changed.
    this.toastTimer = 0;
    this.mediaStateTimer = 0;
  }

  show(screen, { ending = '', linkState = '' } = {}) {
    this.screen = screen;
    this.ending = ending;
    this.linkState = linkState;
    this.render(this);
  }

  textsMissing() {
    this.show(screens.noTexts);
  }

  loadingTexts() {
    this.show(screens.loading);
  }

  askName() {
    this.show(screens.setup);
  }

  awaitApproval() {
    this.show(screens.waiting);
  }

  linkUp() {
    this.show(screens.remote, { linkState: 'up' });
  }

  reconnecting() {
    this.show(screens.remote, { linkState: 'reconnecting' });
  }

  ended(reason) {
    this.show(screens.ended, { ending: reason });
  }
}
