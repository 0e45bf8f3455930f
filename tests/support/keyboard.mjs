// Keyboard-only moves for workspace scenarios: where the focus is, and Tab
// (or Shift+Tab) pressed until it reaches a control, as a person would.
import assert from 'node:assert/strict';

/** The focused element, described so a failing assertion reads plainly. */
export const focusedControl = (page) => page.evaluate(() => {
  const element = document.activeElement;
  if (!element || element === document.body) return 'the page body';
  if (element.id) return `#${element.id}`;
  const action = element.getAttribute('data-action');
  if (action) return `${action} of ${element.getAttribute('data-key')}`;
  const view = element.closest('main, dialog')?.id ?? 'the page';
  return `${element.localName} "${(element.getAttribute('aria-label') || element.textContent).trim()}" in #${view}`;
});

/** Asserts that the focus is on the element `selector` finds. */
export async function assertFocus(page, selector, message) {
  const there = await page.evaluate((wanted) => document.activeElement === document.querySelector(wanted), selector);
  if (!there) assert.fail(`${message ?? 'focus'}: expected ${selector}, found ${await focusedControl(page)}`);
}

/**
 * Presses Tab (or Shift+Tab with `backwards`) until the focus is on the
 * element `selector` finds; fails with the path taken when it does not get
 * there within `limit` presses.
 */
export async function tabTo(page, selector, { backwards = false, limit = 30 } = {}) {
  const path = [];
  for (let presses = 0; presses <= limit; presses += 1) {
    if (await page.evaluate((wanted) => document.activeElement === document.querySelector(wanted), selector)) return;
    path.push(await focusedControl(page));
    await page.keyboard.press(backwards ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`Tab never reached ${selector}; it went ${path.join(' -> ')}`);
}
