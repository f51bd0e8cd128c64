// Keeps the phone's screen on while the remote is in use: shown, linked
// and allowed by the settings. The browser lets go of the lock itself when
// the page is hidden; it is taken again when the page comes back. A
// browser without screen wake locks just lets the screen sleep.

export class ScreenWakeLock {
  constructor() {
    this.allowed = true;
    this.linked = false;
    this.lock = null;
    this.asking = false;
    document.addEventListener('visibilitychange', () => this.update());
  }

  set enabled(allowed) {
    this.allowed = allowed;
    this.update();
  }

  set connected(linked) {
    this.linked = linked;
    this.update();
  }

  get wanted() {
    return this.allowed && this.linked && document.visibilityState === 'visible';
  }

  async update() {
    if (!this.wanted) {
      const lock = this.lock;
      this.lock = null;
      await lock?.release().catch(() => {});
      return;
    }
    if (this.lock || this.asking || !navigator.wakeLock) return;
    this.asking = true;
    try {
      const lock = await navigator.wakeLock.request('screen');
      lock.addEventListener('release', () => {
        if (this.lock === lock) this.lock = null;
      });
      this.lock = lock;
    } catch {
      // Refused, for a battery saver or a page not in front: the screen
      // sleeps as it would without the remote.
    } finally {
      this.asking = false;
    }
    // Things changed while the browser was asked.
    if (!this.wanted) this.update();
  }
}
