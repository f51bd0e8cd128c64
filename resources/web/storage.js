// What this phone's browser keeps for the remote between visits. A browser
// that keeps nothing (a private window, storage turned off or full) still
// runs the remote: it finds nothing kept and forgets what it was given when
// the page goes.

export function kept(key) {
  try {
    return localStorage.getItem(key) ?? '';
  } catch {
    return '';
  }
}

export function keep(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Lost with the page, as the paragraph above says.
  }
}

export function discard(key) {
  try {
    localStorage.removeItem(key);
  } catch {
    // Nothing could have been kept.
  }
}
