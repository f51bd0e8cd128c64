// The user's own shortcut tiles, made in the computer's panel. The phone
// only shows them and names one to press; what it presses stays on the
// computer.

// As many as the computer keeps; a reply with more is not the computer's.
const tileLimit = 24;

export class UserTiles {
  // `press` sends one event to the computer.
  constructor(container, press) {
    this.container = container;
    this.press = press;
  }

  // Shows the tiles of a shortcuts reply in place of the ones before; a
  // computer too old to have tiles sends none, and the phone shows none.
  show(tiles) {
    const usable = Array.isArray(tiles)
      ? tiles.filter((tile) => Number.isSafeInteger(tile?.id) && typeof tile.name === 'string').slice(0, tileLimit)
      : [];
    this.container.replaceChildren(...usable.map((tile) => this.button(tile)));
    this.container.hidden = usable.length === 0;
  }

  button({ id, name }) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'tile';
    button.dataset.tile = String(id);
    const label = document.createElement('span');
    label.className = 'tile-label';
    // The name is the user's text: shown as text, never as markup.
    label.textContent = name;
    button.title = name;
    button.append(label);
    button.addEventListener('click', () => this.press({ type: 'pressTile', tile: id }));
    return button;
  }
}
