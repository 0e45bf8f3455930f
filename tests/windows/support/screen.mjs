// Reads the screen's pixels in a rectangle, to find what a person would look
// for: the blue of a link, the red of an error icon.
import { execFileSync } from 'node:child_process';

/** Raw RGB of the screen inside rect {left, top, right, bottom}. */
export function pixelsIn(env, { left, top, right, bottom }) {
  const width = right - left;
  const height = bottom - top;
  const data = execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`, '-depth', '8', 'rgb:-'], { env, maxBuffer: 64 << 20 });
  return { width, height, data };
}

/** Screen positions of the pixels inside rect for which test(r, g, b) holds. */
export function findPixels(env, rect, test) {
  const { width, height, data } = pixelsIn(env, rect);
  const found = [];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = 3 * (y * width + x);
      if (test(data[at], data[at + 1], data[at + 2])) found.push({ x: rect.left + x, y: rect.top + y });
    }
  }
  return found;
}

export const isLinkBlue = (r, g, b) => b > 200 && r < 120 && g > 90 && g < 200;
export const isErrorRed = (r, g, b) => r > 180 && g < 90 && b < 90;
