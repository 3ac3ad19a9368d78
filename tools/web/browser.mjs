// Headless Chromium for the page's tests and figures: Debian's Chromium through puppeteer-core, a
// throwaway profile (its IndexedDB is the page's storage, kept across reloads and pages of one run), and
// helpers that read the program's state and map the game's design coordinates to the page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
export const DESIGN = { width: 720, height: 1280 };

export async function launch() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing (Debian: chromium; tools/install-deps.sh --web)`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ringroll-chromium-'));
  const args = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
    '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows', '--no-first-run',
    // Nothing of Chromium's own (updates, sync, lookups of Google's hosts) goes out: the tests' machines
    // may have no way out, and the pages under test must need none.
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'];
  // Chromium's sandbox cannot start for root; an unprivileged user keeps it.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: 'new', userDataDir: profile, args });
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A phone-shaped page: 405x720 CSS pixels at devicePixelRatio 2, touch.
export const PHONE = { width: 405, height: 720, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

export async function openPage(browser, url, { viewport = PHONE, problems = null } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (problems) watch(page, problems);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Collects what counts as a fault on the page: uncaught errors, failed requests, and console errors other
// than the SDK's own log lines (which begin with "TAVOMSG " and carry the severity the SDK gives them).
export function watch(page, problems) {
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('TAVOMSG ')) problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} (${r.failure()?.errorText})`));
}

export async function state(page) {
  return page.evaluate(() => (window.Module && Module.tavoState ? Module.tavoState() : null));
}

export async function waitState(page, test, what, timeoutMs = 20000) {
  const t0 = Date.now();
  let last = null;
  while (Date.now() - t0 < timeoutMs) {
    last = await state(page).catch(() => null);
    if (last && test(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}; last state ${JSON.stringify(last)}`);
}

export async function waitFrames(page, n, timeoutMs = 20000) {
  await page.waitForFunction((k) => window.tavoFrames >= k || window.tavoEnded, { timeout: timeoutMs }, n);
}

// The page position (CSS pixels) of a point of the game's 720x1280 design, letterboxed into the viewport.
export function designToPage(viewport, x, y) {
  const scale = Math.min(viewport.width / DESIGN.width, viewport.height / DESIGN.height);
  const ox = (viewport.width - DESIGN.width * scale) / 2;
  const oy = (viewport.height - DESIGN.height * scale) / 2;
  return { x: ox + x * scale, y: oy + y * scale };
}
