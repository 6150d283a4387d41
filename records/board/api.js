// The records service's API with the viewer's token in the header (never in
// a URL). A refused token is an exception of its own: the board then shows
// nothing but the refusal.

export const credentials = { token: null };

export class TokenRefused extends Error {
  constructor(status) { super(`HTTP ${status}`); this.status = status; }
}

export function authorisation() { return { Authorization: `Bearer ${credentials.token}` }; }

export async function api(path) {
  const res = await fetch(path, { headers: authorisation(), cache: 'no-store' });
  if (res.status === 401 || res.status === 403) throw new TokenRefused(res.status);
  if (!res.ok) {
    let why = '';
    try { why = (await res.json()).error || ''; } catch (e) { /* the status says enough */ }
    throw new Error(`${path.split('?')[0]}: HTTP ${res.status} ${why}`);
  }
  return res;
}

export async function apiJson(path) { return (await api(path)).json(); }
