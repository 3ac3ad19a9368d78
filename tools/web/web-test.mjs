// The browser build's tests: the page served on 127.0.0.1, opened in headless Chromium, played.
//
//   node tools/web/web-test.mjs [--root DIR] [--tavo PATH]      (make web-test)
//
// 1. The menu renders: the title's pixels are drawn and the Play button is filled (a screenshot).
// 2. A tap on Play enters the game scene.
// 3. A touch drag turns the level body; a mouse drag the other way turns it back (one pointer).
// 3a. A tall phone (390x844 at 3x) shows the background at every edge (no black bars) and the title where
//    the design area is; with a notch's safe-area insets emulated, Play is pressed where the safe area puts it.
// 4. Autoplay (?autoplay=1&fixed-dt=...) wins the first level: the stored "Level" becomes 1.
// 5. A new tab after the old one closed keeps the stored level and counts the run ("appruncount" one
//    more, the events kept); so does a reload, and the menu then shows the next level (its label changed)
//    and level 1 won on its map (the cell gold).
// 5a. The menu's sound switch is remembered over a reload.
// 6. The About panel's privacy link opens in a new tab.
// 7. ?lang=zh shows Chinese: the title and the button read differently from English, and are drawn; a
//    browser whose navigator.language is "zh-CN" shows the same without the option.
// 7a. Two tabs: a second tab opened while the first plays says the game is open elsewhere and runs
//    nothing; when the first has won a level, the second's button takes over (the first stops and says
//    so) and plays from the won level; a new tab after both closed starts there too.
// 7b. A tab closed as soon as the win panel shows keeps the win (twice).
// 8. The browser's back button is the phone's back key: in the menu it ends the game, and the page's own
//    end screen reads in the game's language (Chinese there) with the game no longer drawn under it.
// 9. The remote refresh reaches `tavo serve` (PATH, the desktop build's tool) on another origin, answered
//    with --allow-origin: a page whose settings.json names the server and asks for the refresh stores the
//    served gbcfg.json and adcfg.json. (Without --tavo this step is left out, and says so.)
// 9b. The events reach `tavo serve --collect sqlite:FILE` on another origin: a page whose settings.json
//    names it as "collector_url" delivers every event it keeps (its delivery mark reaches its newest
//    event), and the collector's file holds each of the page's numbers once, 1 to the last, and the
//    page's delivery key. (Left out without --tavo, as 9.)
// 9a. A store path that IndexedDB gives back as a folder is moved aside with an error line naming it, a
//    record it cannot read back is named in a line, and the fresh store lasts over a reload.
// 10. No console error, page error or failed request on any page (the SDK's own "TAVOMSG" lines excepted:
//    they carry the severity the SDK gives them).
// Each step prints what it does and how long it took; the first failure ends the run with exit code 1.
import fs from 'node:fs';
import os from 'node:os';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { startServer } from './serve.mjs';
import { decodePng } from './png.mjs';
import { launch, openPage, state, waitState, waitFrames, designToPage, watch, PHONE } from './browser.mjs';

const args = process.argv.slice(2);
let root = 'build-web';
let tavo = null;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--root') root = args[++i];
  else if (args[i] === '--tavo') tavo = args[++i];
  else if (args[i] === '-h' || args[i] === '--help') {
    console.log('usage: node tools/web/web-test.mjs [--root DIR] [--tavo PATH]\n' +
      'Plays the page in DIR (default build-web) in headless Chromium; PATH: the tavo tool for the refresh step.');
    process.exit(0);
  } else { console.error(`web-test: unknown option ${args[i]} (see --help)`); process.exit(2); }
}
if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`web-test: ${root}/index.html is missing; run make web first`);
  process.exit(2);
}

// Where the menu's parts are, in the 720x1280 design (assets/scenes/Menu.json).
const TITLE = { x0: 150, y0: 50, x1: 570, y1: 145 };
const PLAY_FILL = { x0: 160, y0: 815, x1: 270, y1: 895 };  // the button left of its caption
const PLAY_CAPTION = { x0: 290, y0: 810, x1: 430, y1: 900 };
const PLAY_CENTER = { x: 360, y: 854 };
const LEVEL_LABEL = { x0: 250, y0: 728, x1: 470, y1: 783 };
const ABOUT_BUTTON = { x: 526, y: 982 };
const SOUND_BUTTON = { x: 360, y: 1084 };
const MAP_CELL1 = { x0: 70, y0: 446, x1: 95, y1: 462 };  // the first cell of the level map, left of its number
const PRIVACY_BUTTON = { x: 360, y: 685 };  // in the About panel (assets/templates/AboutPanel.json)
const FIXED_DT = 1 / 60;

const problems = [];
const started = Date.now();
let step = 0;
async function check(name, body) {
  step++;
  const t0 = Date.now();
  process.stdout.write(`web-test: ${step}. ${name} ... `);
  try {
    const note = await body();
    console.log(`ok (${((Date.now() - t0) / 1000).toFixed(1)} s)${note ? ': ' + note : ''}`);
  } catch (e) {
    console.log('FAILED');
    throw e;
  }
}

const yellow = ([r, g, b]) => r > 200 && g > 150 && b < 120;
function region(img, box, viewport = PHONE) {
  const a = designToPage(viewport, box.x0, box.y0);
  const b = designToPage(viewport, box.x1, box.y1);
  const s = viewport.deviceScaleFactor || 1;
  const px = [];
  for (let y = Math.round(a.y * s); y < Math.round(b.y * s); y++)
    for (let x = Math.round(a.x * s); x < Math.round(b.x * s); x++) px.push(img.at(x, y));
  return px;
}
const share = (px, test) => px.filter(test).length / px.length;
function differs(pa, pb) {
  let n = 0;
  for (let i = 0; i < pa.length; i++)
    if (Math.abs(pa[i][0] - pb[i][0]) + Math.abs(pa[i][1] - pb[i][1]) + Math.abs(pa[i][2] - pb[i][2]) > 60) n++;
  return n / pa.length;
}
async function shot(page) {
  return decodePng(await page.screenshot({ type: 'png' }));
}

const server = await startServer({ root, quiet: true });
const base = `http://127.0.0.1:${server.address().port}/`;
console.log(`web-test: serving ${path.resolve(root)} at ${base}; Chromium headless`);
const { browser, close } = await launch();
let failed = false;
try {
  let page;
  let english;
  await check('the menu renders (title and Play button pixels)', async () => {
    page = await openPage(browser, base, { problems });
    await waitFrames(page, 30);
    const s = await state(page);
    if (s.scene !== 'Menu') throw new Error(`scene ${s.scene}, expected Menu`);
    if (s.level !== 0 || s.runs !== 1) throw new Error(`fresh storage expected, got ${JSON.stringify(s)}`);
    english = await shot(page);
    const title = share(region(english, TITLE), yellow);
    const fill = share(region(english, PLAY_FILL), yellow);
    if (title < 0.05) throw new Error(`the title draws ${(title * 100).toFixed(1)} % yellow pixels`);
    if (fill < 0.9) throw new Error(`the Play button is ${(fill * 100).toFixed(1)} % filled`);
    return `title ${(title * 100).toFixed(0)} % ink, button ${(fill * 100).toFixed(0)} % filled`;
  });

  await check('a tap on Play enters the game', async () => {
    const at = designToPage(PHONE, PLAY_CENTER.x, PLAY_CENTER.y);
    await page.touchscreen.tap(at.x, at.y);
    const s = await waitState(page, (s) => s.scene === 'Game' && s.totalRings > 0, 'the Game scene', 10000);
    return `level ${s.level + 1}, ${s.totalRings} rings`;
  });

  await check('a touch drag turns the level body, and so does the mouse', async () => {
    await new Promise((r) => setTimeout(r, 300));
    const before = (await state(page)).bodyAngle;
    const y = PHONE.height * 0.6;
    await page.touchscreen.touchStart(PHONE.width * 0.3, y);
    for (let i = 1; i <= 20; i++) {
      await page.touchscreen.touchMove(PHONE.width * (0.3 + i * 0.02), y);
      await new Promise((r) => setTimeout(r, 16));
    }
    await page.touchscreen.touchEnd();
    await new Promise((r) => setTimeout(r, 100));
    const after = (await state(page)).bodyAngle;
    if (Math.abs(after - before) < 3) throw new Error(`the body turned ${(after - before).toFixed(2)} degrees`);
    // The mouse is the same pointer: a drag the other way turns it back.
    await page.mouse.move(PHONE.width * 0.7, y);
    await page.mouse.down();
    for (let i = 1; i <= 20; i++) {
      await page.mouse.move(PHONE.width * (0.7 - i * 0.02), y);
      await new Promise((r) => setTimeout(r, 16));
    }
    await page.mouse.up();
    await new Promise((r) => setTimeout(r, 100));
    const back = (await state(page)).bodyAngle;
    if (Math.sign(back - after) === Math.sign(after - before) || Math.abs(back - after) < 3)
      throw new Error(`the mouse drag turned the body ${(back - after).toFixed(2)} degrees`);
    return `a touch drag turned it ${(after - before).toFixed(1)} degrees, a mouse drag back ${(back - after).toFixed(1)}`;
  });
  await page.close();

  await check('a tall phone (390x844) is used to its edges, and a notch\'s safe area is kept', async () => {
    const tall = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const p = await openPage(browser, base, { viewport: tall, problems });
    await waitFrames(p, 30);
    const img = await shot(p);
    const background = ([r, g, b]) => Math.abs(r - 27) + Math.abs(g - 40) + Math.abs(b - 56) < 12;
    const edges = [[0, 0], [img.width - 1, 0], [Math.floor(img.width / 2), 2], [0, img.height - 1],
      [img.width - 1, img.height - 1], [Math.floor(img.width / 2), img.height - 3]];
    const off = edges.filter(([x, y]) => !background(img.at(x, y)));
    if (off.length) throw new Error(`edge pixels ${JSON.stringify(off.map(([x, y]) => [x, y, img.at(x, y)]))} are not the background`);
    const title = share(region(img, TITLE, tall), yellow);
    if (title < 0.05) throw new Error(`the title draws ${(title * 100).toFixed(1)} % yellow pixels at 390x844`);
    // A deep notch (160 px) and a home indicator (34 px): the design fits between them (at a smaller scale,
    // Play some 80 px lower than without them: more than its height), and Play is pressed there.
    const cdp = await p.createCDPSession();
    const insets = { top: 160, bottom: 34, left: 0, right: 0 };
    let note = 'no safe-area emulation in this Chromium';
    try {
      await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
      await p.evaluate(() => window.dispatchEvent(new Event('resize')));
      await new Promise((r) => setTimeout(r, 300));
      const safe = { width: tall.width, height: tall.height - insets.top - insets.bottom };
      const at = designToPage(safe, PLAY_CENTER.x, PLAY_CENTER.y);
      await p.touchscreen.tap(at.x, at.y + insets.top);
      await waitState(p, (s) => s.scene === 'Game', 'Play pressed inside the safe area', 10000);
      note = 'Play pressed where the safe area puts it';
    } catch (e) {
      if (!/not found|wasn't found|Unknown method/i.test(e.message)) throw e;
    }
    await p.close();
    return `the background reaches all four corners; title ${(title * 100).toFixed(0)} % ink; ${note}`;
  });

  let won;
  await check('autoplay wins the first level', async () => {
    page = await openPage(browser, `${base}?autoplay=1&fixed-dt=${FIXED_DT}`, { problems });
    won = await waitState(page, (s) => s.level >= 1, 'the stored Level to reach 1', 180000);
    // The win's commit reaches IndexedDB with the sync that follows it.
    const syncs = await page.evaluate(() => window.tavoSyncs);
    await page.waitForFunction((n) => window.tavoSyncs > n, { timeout: 10000 }, syncs);
    return `after ${won.frames} frames; run ${won.runs}, ${won.events} events kept`;
  });
  await page.close();

  await check('a new tab keeps the stored level and counts the run', async () => {
    page = await openPage(browser, base, { problems });
    await waitFrames(page, 30);
    const s = await state(page);
    if (s.level !== won.level) throw new Error(`stored Level ${s.level}, expected ${won.level}`);
    if (s.runs !== won.runs + 1) throw new Error(`appruncount ${s.runs}, expected ${won.runs + 1}`);
    if (s.events < won.events) throw new Error(`${s.events} events kept, ${won.events} before`);
    return `Level ${s.level}, run ${s.runs}, ${s.events} events`;
  });

  await check('a reload keeps them too, and the menu shows the next level', async () => {
    const before = await state(page);
    await page.reload({ waitUntil: 'load' });
    await waitFrames(page, 30);
    const s = await state(page);
    if (s.level !== before.level || s.runs !== before.runs + 1)
      throw new Error(`after the reload ${JSON.stringify(s)}, before ${JSON.stringify(before)}`);
    const img = await shot(page);
    const changed = differs(region(img, LEVEL_LABEL), region(english, LEVEL_LABEL));
    if (changed < 0.01) throw new Error('the menu\'s level label reads as before the win');
    const title = differs(region(img, TITLE), region(english, TITLE));
    if (title > 0.01) throw new Error('the title changed too: the comparison is not reliable');
    // The level map: level 1's cell turned gold, it was blue before the win.
    const cell = share(region(img, MAP_CELL1), yellow);
    const fresh = share(region(english, MAP_CELL1), yellow);
    if (cell < 0.8 || fresh > 0.1) throw new Error(`level 1's cell is ${(cell * 100).toFixed(0)} % gold (${(fresh * 100).toFixed(0)} % before the win)`);
    return `Level ${s.level}, run ${s.runs}; the label changed on ${(changed * 100).toFixed(0)} % of its pixels; level 1's cell is gold on the map`;
  });

  await check('the sound switch is remembered over a reload', async () => {
    if ((await state(page)).muted) throw new Error('the sound starts switched off');
    const at = designToPage(PHONE, SOUND_BUTTON.x, SOUND_BUTTON.y);
    await page.touchscreen.tap(at.x, at.y);
    await waitState(page, (s) => s.muted, 'the sound switched off', 5000);
    await new Promise((r) => setTimeout(r, 500));  // the commit's sync (the reload's page hide syncs too)
    await page.reload({ waitUntil: 'load' });
    await waitFrames(page, 30);
    if (!(await state(page)).muted) throw new Error('after a reload the sound is on again');
    await page.touchscreen.tap(at.x, at.y);
    await waitState(page, (s) => !s.muted, 'the sound switched on', 5000);
    return 'off, still off after a reload, on again';
  });

  await check('a second tab says the game is open elsewhere, and its button takes over with the newer progress', async () => {
    await page.close();
    const a = await openPage(browser, `${base}?autoplay=1&fixed-dt=${FIXED_DT}`, { problems });
    const first = await waitState(a, () => true, 'the first tab to run');
    const b = await openPage(browser, base, { problems });
    await b.waitForFunction(() => window.tavoStore === 'busy', { timeout: 10000 });
    const busy = await b.evaluate(() => window.tavoScreen);
    if (!busy || busy.button !== 'Play here') throw new Error(`the second tab shows ${JSON.stringify(busy)}`);
    if (await state(b)) throw new Error('the second tab runs the game beside the first');
    // The first tab wins a level while the second waits (in front: a hidden tab gets no frames).
    await a.bringToFront();
    const won = await waitState(a, (s) => s.level > first.level && s.panel, 'a win in the first tab', 180000);
    await b.bringToFront();
    await b.click('#screen-button');
    await a.waitForFunction(() => window.tavoStore === 'lost', { timeout: 10000 });
    const lostScreen = await a.evaluate(() => window.tavoScreen);
    if (!lostScreen || !lostScreen.button) throw new Error('the first tab does not say it stopped');
    const s = await waitState(b, () => true, 'the second tab to run', 20000);
    if (s.level !== won.level) throw new Error(`the second tab plays from level ${s.level}, the first had won ${won.level}`);
    await b.close();
    await a.close();
    const c = await openPage(browser, base, { problems });
    const after = await waitState(c, () => true, 'a new tab');
    if (after.level !== won.level) throw new Error(`a new tab starts at ${after.level}, expected ${won.level}`);
    page = c;
    return `level ${won.level} won in the first tab, kept by the second and by a new tab`;
  });

  await check('a tab closed as soon as the win panel shows keeps the win', async () => {
    const before = (await state(page)).level;
    await page.close();
    let level = before;
    for (let i = 0; i < 2; i++) {
      const p = await openPage(browser, `${base}?autoplay=1&fixed-dt=${FIXED_DT}`, { problems });
      const won = await waitState(p, (s) => s.level > level && s.panel, 'the win panel', 180000);
      await p.close();
      const q = await openPage(browser, base, { problems });
      const s = await waitState(q, () => true, 'a new tab');
      await q.close();
      if (s.level !== won.level) throw new Error(`try ${i + 1}: stored level ${s.level} after closing, ${won.level} won`);
      level = s.level;
    }
    page = await openPage(browser, base, { problems });
    await waitFrames(page, 30);
    return `levels ${before + 1} and ${before + 2} kept`;
  });

  await check('the About panel\'s link opens in a new tab', async () => {
    const settings = JSON.parse(fs.readFileSync(path.join(root, 'settings.json'), 'utf8'));
    const link = settings.privacy_link;
    const opened = browser.waitForTarget((t) => t.url() === link || t.url().startsWith(link), { timeout: 10000 });
    const about = designToPage(PHONE, ABOUT_BUTTON.x, ABOUT_BUTTON.y);
    await page.touchscreen.tap(about.x, about.y);
    await new Promise((r) => setTimeout(r, 500));
    const privacy = designToPage(PHONE, PRIVACY_BUTTON.x, PRIVACY_BUTTON.y);
    await page.touchscreen.tap(privacy.x, privacy.y);
    const tab = await opened;
    const other = await tab.page();
    if (other) await other.close();
    return `${link} in a new tab`;
  });
  await page.close();

  await check('?lang=zh shows Chinese', async () => {
    page = await openPage(browser, `${base}?lang=zh`, { problems });
    await waitFrames(page, 30);
    const img = await shot(page);
    const ink = share(region(img, TITLE), yellow);
    const title = differs(region(img, TITLE), region(english, TITLE));
    const caption = differs(region(img, PLAY_CAPTION), region(english, PLAY_CAPTION));
    if (ink < 0.05) throw new Error('the Chinese title draws nothing');
    if (title < 0.05 || caption < 0.05) throw new Error('the title or the Play caption reads as in English');
    fs.mkdirSync(path.join(root, 'test'), { recursive: true });
    fs.writeFileSync(path.join(root, 'test', 'menu-zh.png'), await page.screenshot({ type: 'png' }));
    return `title ${(title * 100).toFixed(0)} %, caption ${(caption * 100).toFixed(0)} % of pixels differ (${root}/test/menu-zh.png)`;
  });

  await check('a browser in Chinese shows Chinese without ?lang', async () => {
    const asked = await shot(page);
    await page.close();
    page = await browser.newPage();
    await page.setViewport(PHONE);
    watch(page, problems);
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(navigator, 'language', { get: () => 'zh-CN' });
    });
    await page.goto(base, { waitUntil: 'load' });
    await waitFrames(page, 30);
    const img = await shot(page);
    const off = differs(region(img, TITLE), region(asked, TITLE));
    if (off > 0.01) throw new Error(`navigator.language "zh-CN": the title differs from ?lang=zh on ${(off * 100).toFixed(0)} % of its pixels`);
    return 'navigator.language "zh-CN": the same title as ?lang=zh';
  });

  await check('the browser\'s back is the back key: the game ends', async () => {
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => window.tavoEnded, { timeout: 10000 });
    const why = await page.evaluate(() => window.tavoEnded);
    if (why !== 'the game quit') throw new Error(`the page ended with "${why}"`);
    // The end screen is the page's own, in the game's language (this page's browser speaks Chinese), and
    // the game's frozen picture is not shown under it.
    const screen = await page.evaluate(() => ({ shown: window.tavoScreen,
      canvas: getComputedStyle(document.getElementById('canvas')).visibility }));
    if (!screen.shown || screen.shown.text !== '感谢游玩。' || screen.shown.button !== '再玩一次')
      throw new Error(`the end screen reads ${JSON.stringify(screen.shown)}`);
    if (screen.canvas !== 'hidden') throw new Error('the game is still drawn under the end screen');
    fs.writeFileSync(path.join(root, 'test', 'ended-zh.png'), await page.screenshot({ type: 'png' }));
    return `${why}; the page says "${screen.shown.text}" with "${screen.shown.button}"`;
  });
  await page.close();

  await check('the remote refresh reaches tavo serve on another origin', async () => {
    if (!tavo) return 'left out: no --tavo given';
    const configs = fs.mkdtempSync(path.join(os.tmpdir(), 'ringroll-configs-'));
    const dir = path.join(configs, 'com.quillet.ringroll', 'default');
    fs.mkdirSync(dir, { recursive: true });
    // The packaged pair with a mark of its own, so the served text differs from anything stored.
    const gb = fs.readFileSync('assets/data/gbcfg.json', 'utf8').trimEnd() + '\n\n';
    const ad = fs.readFileSync('assets/data/adcfg.json', 'utf8').trimEnd() + '\n\n';
    fs.writeFileSync(path.join(dir, 'gbcfg.json'), gb);
    fs.writeFileSync(path.join(dir, 'adcfg.json'), ad);
    const pageServer = await startServer({ root, quiet: true, overrides: {} });
    const origin = `http://127.0.0.1:${pageServer.address().port}`;
    const serve = spawn(tavo, ['serve', '--root', configs, '--port', '0', '--allow-origin', origin],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      const url = await new Promise((resolve, reject) => {
        let out = '';
        const timer = setTimeout(() => reject(new Error(`tavo serve did not start: ${out}`)), 10000);
        serve.stdout.on('data', (d) => {
          out += d;
          const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
          if (m) { clearTimeout(timer); resolve(m[1]); }
        });
        serve.on('exit', (code) => { clearTimeout(timer); reject(new Error(`tavo serve ended (${code}): ${out}`)); });
      });
      const settings = JSON.parse(fs.readFileSync(path.join(root, 'settings.json'), 'utf8'));
      Object.assign(settings, { config_server: url, web_allow_http: true, refresh_after_init: true });
      pageServer.close();
      const port = Number(origin.split(':')[2]);
      const withSettings = await startServer({ root, port, quiet: true,
        overrides: { '/settings.json': JSON.stringify(settings) } });
      try {
        page = await openPage(browser, `${origin}/`, { problems });
        const s = await waitState(page, (s) => s.gbconfigBytes === Buffer.byteLength(gb) &&
          s.adconfigBytes === Buffer.byteLength(ad), 'both configurations stored from the server', 20000);
        await page.close();
        return `from ${url} to the page at ${origin}: gbconfig ${s.gbconfigBytes} bytes, adconfig ${s.adconfigBytes} bytes`;
      } finally {
        withSettings.close();
      }
    } finally {
      serve.kill('SIGTERM');
      fs.rmSync(configs, { recursive: true, force: true });
    }
  });

  await check('the events reach tavo serve --collect on another origin', async () => {
    if (!tavo) return 'left out: no --tavo given';
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ringroll-collect-'));
    fs.mkdirSync(path.join(work, 'root'));
    const db = path.join(work, 'collect.db');
    // A page origin of its own, so the page starts with a store of its own: its numbers start at 1.
    const pageServer = await startServer({ root, quiet: true, overrides: {} });
    const origin = `http://127.0.0.1:${pageServer.address().port}`;
    const serve = spawn(tavo, ['serve', '--root', path.join(work, 'root'), '--port', '0', '--allow-origin', origin,
      '--collect', `sqlite:${db}`], { stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      const url = await new Promise((resolve, reject) => {
        let out = '';
        const timer = setTimeout(() => reject(new Error(`tavo serve did not start: ${out}`)), 10000);
        serve.stdout.on('data', (d) => {
          out += d;
          const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
          if (m) { clearTimeout(timer); resolve(m[1]); }
        });
        serve.on('exit', (code) => { clearTimeout(timer); reject(new Error(`tavo serve ended (${code}): ${out}`)); });
      });
      const settings = JSON.parse(fs.readFileSync(path.join(root, 'settings.json'), 'utf8'));
      Object.assign(settings, { collector_url: url, web_allow_http: true });
      pageServer.close();
      const port = Number(origin.split(':')[2]);
      const withSettings = await startServer({ root, port, quiet: true,
        overrides: { '/settings.json': JSON.stringify(settings) } });
      try {
        page = await openPage(browser, `${origin}/?autoplay=1&fixed-dt=${FIXED_DT}`, { problems });
        const s = await waitState(page, (s) => s.lastSeq > 0 && s.delivered === s.lastSeq && s.frames > 120,
          'every event the page keeps delivered', 30000);
        await page.close();
        const [rows, numbers, first, last, devices] = execFileSync('sqlite3', [db,
          'SELECT count(*), count(DISTINCT seq), min(seq), max(seq), count(DISTINCT device) FROM events'])
          .toString().trim().split('|').map(Number);
        if (rows < s.delivered || numbers !== rows || first !== 1 || last !== rows || devices !== 1)
          throw new Error(`the collector holds ${rows} rows of ${numbers} numbers (${first} to ${last}) ` +
            `from ${devices} devices; the page delivered 1 to ${s.delivered}`);
        const keys = execFileSync('sqlite3', [db, 'SELECT count(*) FROM device_keys']).toString().trim();
        if (keys !== '1') throw new Error(`the collector keeps ${keys} device keys; the page sends one`);
        return `${rows} events, 1 to ${last}, once each, from the page at ${origin} to ${url}`;
      } finally {
        withSettings.close();
      }
    } finally {
      serve.kill('SIGTERM');
      fs.rmSync(work, { recursive: true, force: true });
    }
  });

  await check('a store path that became a folder is moved aside and a fresh store starts', async () => {
    // Every game tab is closed; a page of the same origin that runs no game writes IndexedDB as the
    // file system keeps it: a folder where the preferences were, and a record of a kind it cannot read.
    const other = await openPage(browser, `${base}settings.json`);
    await other.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('/persistent');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const tx = db.transaction('FILE_DATA', 'readwrite');
        const files = tx.objectStore('FILE_DATA');
        files.put({ timestamp: new Date(), mode: 0o40755 }, '/persistent/ringroll/prefs.db');
        files.put({ timestamp: new Date(), mode: 0o140755 }, '/persistent/ringroll/odd\nline');
        tx.oncomplete = () => { db.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }));
    await other.close();
    const seen = [];
    const lines = [];
    page = await browser.newPage();
    await page.setViewport(PHONE);
    watch(page, seen);
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(base, { waitUntil: 'load' });
    const s = await waitState(page, () => true, 'the game over the damaged storage');
    await waitFrames(page, 30);
    const moved = lines.find((l) => /prefs\.db is a folder; moved it aside to .*prefs\.db\.unusable-/.test(l));
    const unread = lines.find((l) => l.startsWith('storage: the stored record "/persistent/ringroll/odd\\nline" cannot be read back'));
    if (!moved) throw new Error(`no line says the folder was moved aside:\n  ${lines.join('\n  ')}`);
    if (!unread) throw new Error(`no line names the record that cannot be read:\n  ${lines.join('\n  ')}`);
    const other_faults = seen.filter((l) => !l.includes(moved) && !l.includes(unread.slice(0, 40)));
    if (other_faults.length) throw new Error(other_faults.join('\n'));
    if (s.runs !== 1) throw new Error(`a fresh store counts run 1, got ${s.runs}`);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    const lines2 = [];
    page.on('console', (m) => lines2.push(m.text()));
    await page.reload({ waitUntil: 'load' });
    const again = await waitState(page, (x) => x.frames > 10, 'the reload');
    if (again.runs !== 2) throw new Error(`the fresh store did not last: run ${again.runs} after a reload`);
    if (lines2.some((l) => l.includes('moved it aside'))) throw new Error('the store was moved aside again');
    await page.close();
    return `${moved.replace(/^.*storage: /, '')}; the fresh store counts run ${again.runs} after a reload`;
  });

  await check('no console error, page error or failed request', async () => {
    if (problems.length) throw new Error(problems.join('\n'));
  });
} catch (e) {
  failed = true;
  console.error(`web-test: ${e.message}`);
  if (problems.length) console.error(`web-test: faults seen on the pages:\n  ${problems.join('\n  ')}`);
} finally {
  await close();
  server.close();
}
console.log(`web-test: ${failed ? 'FAILED' : 'passed'} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(failed ? 1 : 0);
