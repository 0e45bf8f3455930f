// The verdict printed on every goal line, so a reader sees at once where a
// figure stands: "met", or by how much it went over the limit it was allowed.
import { readFileSync } from 'node:fs';

/** "met" when figure <= limit, else "missed by N%" (how far figure lies over limit). */
export function verdict(figure, limit) {
  if (!(limit > 0) || !Number.isFinite(figure)) throw new Error(`no verdict for ${figure} against ${limit}`);
  if (figure <= limit) return 'met';
  return `missed by ${((figure / limit - 1) * 100).toFixed(1)}%`;
}

/** Median of a list of numbers (the upper one of the middle two for an even count). */
export function median(list) {
  return [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
}

/** The load average now, for the line that says how busy the machine was. */
export function loadAverage() {
  return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
}
