// Where the viewer's token comes from: the address's fragment (a kiosk's
// command line), else what this browser kept. It is never put in a URL the
// service would see.
const TOKEN_KEY = 'flashvurn480.board.token';

// `/#token=...`: taken, then removed from the address bar so it is neither
// shown nor bookmarked.
export function tokenFromFragment() {
  if (!location.hash.startsWith('#')) return null;
  const token = new URLSearchParams(location.hash.slice(1)).get('token');
  history.replaceState(null, '', location.pathname);
  return token ? token.trim() : null;
}

export function keptToken() { return localStorage.getItem(TOKEN_KEY); }

export function keepToken(token) { localStorage.setItem(TOKEN_KEY, token); }
