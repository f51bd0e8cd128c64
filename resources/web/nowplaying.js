// The Media tab's now-playing card: what the desktop's current player
// plays, its artwork, a position bar to drag, and the player's own play,
// pause, next and previous. Shown only while the desktop has a player; the
// media keys stand in for it otherwise.

import * as l10n from './l10n.js';

// Whole seconds as m:ss, or h:mm:ss past an hour.
export function clockText(seconds) {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export class NowPlayingCard {
  // `send` takes a link event; `onShown` is told whether a player is shown.
  constructor(element, send, onShown) {
    this.element = element;
    this.send = send;
    this.onShown = onShown;
    this.parts = {
      art: element.querySelector('.np-art'),
      title: element.querySelector('.np-title'),
      artist: element.querySelector('.np-artist'),
      bar: element.querySelector('.np-bar'),
      elapsed: element.querySelector('.np-elapsed'),
      length: element.querySelector('.np-length'),
      play: element.querySelector('.np-play'),
      previous: element.querySelector('.np-previous'),
      next: element.querySelector('.np-next'),
      players: element.querySelector('.np-players'),
    };
    this.current = null;
    this.receivedAt = 0;
    this.dragging = false;
    this.artwork = '';
    this.timer = 0;
    this.parts.play.addEventListener('click', () => {
      if (!this.current) return;
      const playing = this.current.status === 'playing';
      this.command(playing ? 'playerPause' : 'playerPlay');
    });
    this.parts.previous.addEventListener('click', () => this.command('playerPrevious'));
    this.parts.next.addEventListener('click', () => this.command('playerNext'));
    this.parts.players.addEventListener('change', () => {
      this.send({ type: 'choosePlayer', player: this.parts.players.value });
    });
    this.watchBar();
  }

  command(type, fields = {}) {
    if (this.current) this.send({ type, player: this.current.player, ...fields });
  }

  // Where the track is now, moved on from the reply as the player plays.
  position() {
    if (!this.current) return 0;
    const moved = this.current.position + (this.current.rate * (performance.now() - this.receivedAt)) / 1000;
    const length = this.current.length;
    return Math.max(0, typeof length === 'number' ? Math.min(moved, length) : moved);
  }

  watchBar() {
    const bar = this.parts.bar;
    // The track runs between the thumb's centres at either end, as on the
    // volume slider.
    const fractionAt = (clientX) => {
      const box = bar.getBoundingClientRect();
      const inset = 14;
      return Math.min(1, Math.max(0, (clientX - box.left - inset) / (box.width - 2 * inset)));
    };
    const seekable = () => this.current?.can?.seek && typeof this.current.length === 'number';
    bar.addEventListener('pointerdown', (e) => {
      if (!seekable()) return;
      e.preventDefault();
      bar.setPointerCapture?.(e.pointerId);
      this.dragging = true;
      this.showPosition(fractionAt(e.clientX) * this.current.length);
    });
    bar.addEventListener('pointermove', (e) => {
      if (this.dragging) this.showPosition(fractionAt(e.clientX) * this.current.length);
    });
    const end = (e) => {
      if (!this.dragging) return;
      this.dragging = false;
      this.seek(fractionAt(e.clientX) * this.current.length);
    };
    bar.addEventListener('pointerup', end);
    bar.addEventListener('pointercancel', () => {
      this.dragging = false;
      this.tick();
    });
    bar.addEventListener('keydown', (e) => {
      const steps = { ArrowRight: 10, ArrowUp: 10, ArrowLeft: -10, ArrowDown: -10 };
      if (!(e.key in steps) || !seekable()) return;
      e.preventDefault();
      this.seek(this.position() + steps[e.key]);
    });
  }

  seek(seconds) {
    const position = Math.max(0, Math.min(seconds, this.current.length));
    this.command('playerSeek', { position });
    // Shown where it was asked to go until the desktop says otherwise.
    this.current = { ...this.current, position };
    this.receivedAt = performance.now();
    this.tick();
  }

  show(reply) {
    const players = Array.isArray(reply.players) ? reply.players : [];
    const current = reply.current && typeof reply.current === 'object' ? reply.current : null;
    this.showPlayers(players, current?.player);
    this.current = current && {
      ...current,
      position: Number.isFinite(current.position) ? current.position : 0,
      rate: Number.isFinite(current.rate) ? current.rate : 0,
    };
    this.receivedAt = performance.now();
    this.element.hidden = !this.current;
    this.onShown(Boolean(this.current));
    clearInterval(this.timer);
    this.timer = 0;
    if (!this.current) {
      this.showArtwork('');
      return;
    }
    const { title, artist, length, status, can = {} } = this.current;
    this.parts.title.textContent = title || l10n.text('playing.untitled');
    this.parts.artist.textContent = artist || '';
    this.parts.length.textContent = typeof length === 'number' ? clockText(length) : '';
    const playing = status === 'playing';
    this.element.dataset.status = status;
    this.parts.play.querySelector('use').setAttribute('href', playing ? '#i-pause' : '#i-play');
    this.parts.play.setAttribute('aria-label', l10n.text(playing ? 'playing.pause' : 'playing.play'));
    this.parts.play.disabled = !(playing ? can.pause : can.play);
    this.parts.previous.disabled = !can.previous;
    this.parts.next.disabled = !can.next;
    this.parts.bar.classList.toggle('fixed', !(can.seek && typeof length === 'number'));
    this.tick();
    if (playing) this.timer = setInterval(() => this.tick(), 250);
    if (current.artwork !== this.artwork) {
      this.showArtwork('');
      if (current.artwork) this.send({ type: 'requestArtwork', player: current.player });
    }
  }

  showPlayers(players, current) {
    const list = this.parts.players;
    list.hidden = players.length < 2;
    list.replaceChildren(
      ...players.map((entry) => {
        const option = document.createElement('option');
        option.value = entry.player;
        option.textContent = entry.identity || entry.player;
        option.selected = entry.player === current;
        return option;
      }),
    );
  }

  showArtworkReply(reply) {
    if (!this.current || reply.player !== this.current.player || reply.artwork !== this.current.artwork) return;
    if (typeof reply.image !== 'string' || !reply.image.startsWith('data:image/jpeg;base64,')) return;
    this.artwork = reply.artwork;
    this.showArtwork(reply.image);
  }

  showArtwork(image) {
    if (!image) this.artwork = '';
    this.parts.art.classList.toggle('empty', !image);
    if (image) this.parts.art.src = image;
    else this.parts.art.removeAttribute('src');
  }

  tick() {
    if (!this.current || this.dragging) return;
    this.showPosition(this.position());
  }

  showPosition(seconds) {
    const length = this.current?.length;
    const fraction = typeof length === 'number' && length > 0 ? seconds / length : 0;
    this.parts.bar.style.setProperty('--fraction', String(Math.min(1, Math.max(0, fraction))));
    this.parts.bar.setAttribute('aria-valuenow', String(Math.round(seconds)));
    this.parts.bar.setAttribute('aria-valuemax', String(Math.round(length ?? 0)));
    this.parts.bar.setAttribute('aria-valuetext', clockText(seconds));
    this.parts.elapsed.textContent = clockText(seconds);
  }

  reset() {
    clearInterval(this.timer);
    this.timer = 0;
    this.current = null;
    this.dragging = false;
    this.element.hidden = true;
    this.showArtwork('');
    this.onShown(false);
  }
}
