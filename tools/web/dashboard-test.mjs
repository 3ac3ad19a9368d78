// The dashboard of `tavo serve` in headless Chromium: a few simulated players of an experiment's two
// variants delivered to a collector, then /dashboard opened on a phone-sized page.
//
//   node tools/web/dashboard-test.mjs --tavo PATH      (make dashboard-test; make web-test runs it too)
//
// Checks: without the token, and with a wrong one, the page is refused (401) and shows no figure; with the
// token (as ?token= and as a bearer header) it renders, shows the figures `tavo report --json` gives for
// the same store (players, level ends, the level-end ad per level end, each comparison's values), holds its
// charts as inline SVG, fits the phone's width, and has no page error, console error or failed request.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn, execFileSync } from 'node:child_process';
import { launch, watch, PHONE } from './browser.mjs';

const args = process.argv.slice(2);
let tavo = null;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--tavo') tavo = args[++i];
  else if (args[i] === '--help') {
    console.log('usage: node tools/web/dashboard-test.mjs --tavo PATH\n' +
      'Opens the dashboard of `tavo serve` (PATH: the desktop build\'s tavo) in headless Chromium.');
    process.exit(0);
  } else {
    console.error(`dashboard-test: unknown option ${args[i]}`);
    process.exit(2);
  }
}
if (!tavo) {
  console.error('dashboard-test: --tavo PATH is required');
  process.exit(2);
}

const TOKEN = 'dashboard-test-token-' + Math.random().toString(36).slice(2);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavo-dashboard-'));
const channel = path.join(dir, 'root', 'com.quillet.ringroll', 'official');
for (const n of [1, 3]) {
  fs.mkdirSync(path.join(channel, `every-${n}`), { recursive: true });
  fs.writeFileSync(path.join(channel, `every-${n}`, 'gbcfg.json'), JSON.stringify({
    channel: 'official', base_application_id: 'com.quillet.ringroll',
    advertparam_levelend_it_lowerlevel: '2', advertparam_levelend_it_levelinterval: String(n),
  }));
}
fs.writeFileSync(path.join(channel, 'experiments.json'), JSON.stringify({
  name: 'levelinterval',
  variants: [{ name: 'every-1', weight: 1, gbcfg: 'every-1/gbcfg.json' },
    { name: 'every-3', weight: 1, gbcfg: 'every-3/gbcfg.json' }],
}));
const store = `sqlite:${path.join(dir, 'events.db')}`;

const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};

const server = spawn(tavo, ['serve', '--root', path.join(dir, 'root'), '--port', '0', '--collect', store,
  '--dashboard'], { env: { ...process.env, TAVO_DASHBOARD_TOKEN: TOKEN }, stdio: ['ignore', 'pipe', 'inherit'] });
let serverLog = '';
const base = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error(`tavo serve did not start: ${serverLog}`)), 20000);
  server.stdout.on('data', (d) => {
    serverLog += d;
    const m = serverLog.match(/listening on (http:\/\/[^ ]+)/);
    if (m) { clearTimeout(timer); resolve(m[1]); }
  });
  server.on('exit', (code) => reject(new Error(`tavo serve exited with ${code}: ${serverLog}`)));
});

let closeBrowser = async () => {};
try {
  execFileSync(tavo, ['simulate', '--devices', '8', '--levels', '12', '--quit-per-interstitial', '0.1',
    '--server', base, '--collect', base, '--allow-http', '--data-dir', path.join(dir, 'devices')],
  { stdio: ['ignore', 'ignore', 'inherit'] });
  const report = JSON.parse(execFileSync(tavo, ['report', '--store', store, '--json']).toString());
  check(report.variants.length === 2, `the report has both variants (${report.variants.map((v) => v.variant)})`);

  const { browser, close } = await launch();
  closeBrowser = close;
  const url = `${base}/dashboard`;

  // Refused: no token, a wrong one.
  for (const [what, target] of [['no token', url], ['a wrong token', `${url}?token=${TOKEN}x`]]) {
    const page = await browser.newPage();
    const response = await page.goto(target, { waitUntil: 'load' });
    const text = await page.evaluate(() => document.body.innerText);
    check(response.status() === 401, `with ${what} the dashboard answers 401 (got ${response.status()})`);
    check(!(await page.$('[data-figure]')) && !/players|level ends/.test(text), `with ${what} no figure shows`);
    await page.close();
  }

  const figures = (v) => ({
    players: String(v.players),
    levelEnds: String(v.levelEnds),
    impressionsPerLevelEnd: v.rule.impressionsPerLevelEnd === null ? '-' : v.rule.impressionsPerLevelEnd.toFixed(3),
  });
  for (const how of ['query', 'bearer']) {
    const problems = [];
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    watch(page, problems);
    if (how === 'bearer') await page.setExtraHTTPHeaders({ Authorization: `Bearer ${TOKEN}` });
    const response = await page.goto(how === 'query' ? `${url}?token=${encodeURIComponent(TOKEN)}` : url,
      { waitUntil: 'load' });
    check(response.status() === 200, `with the token (${how}) the dashboard answers 200`);
    const shown = await page.evaluate(() => [...document.querySelectorAll('[data-figure]')].map((e) => ({
      figure: e.dataset.figure, variant: e.dataset.variant, text: e.textContent,
    })));
    const find = (figure, variant) => shown.find((s) => s.figure === figure && s.variant === variant)?.text;
    for (const v of report.variants)
      for (const [figure, value] of Object.entries(figures(v)))
        check(find(figure, v.variant) === value,
          `${how}: ${v.variant} ${figure} shows ${value} (page: ${find(figure, v.variant)})`);
    for (const c of report.comparisons)
      check(find('variantValue', c.variant) !== undefined &&
        shown.some((s) => s.figure === 'variantValue' && s.text === c.variantValue.toFixed(3)),
      `${how}: the comparison "${c.metric}" shows ${c.variantValue.toFixed(3)}`);
    const layout = await page.evaluate(() => ({
      svgs: document.querySelectorAll('svg').length,
      drawn: [...document.querySelectorAll('svg')].every((s) => s.getBoundingClientRect().width > 0),
      overflow: document.documentElement.scrollWidth - window.innerWidth,
    }));
    check(layout.svgs >= 3 && layout.drawn, `${how}: ${layout.svgs} charts drawn`);
    check(layout.overflow <= 0, `${how}: the page fits the phone's width (overflow ${layout.overflow} px)`);
    check(problems.length === 0, `${how}: no page errors${problems.length ? ': ' + problems.join('; ') : ''}`);
    if (how === 'query' && process.env.DASHBOARD_SCREENSHOT)
      await page.screenshot({ path: process.env.DASHBOARD_SCREENSHOT, fullPage: true });
    await page.close();
  }
} catch (e) {
  failures.push(String(e.stack || e));
  console.error(e);
} finally {
  await closeBrowser();
  server.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
}
if (serverLog.includes(TOKEN)) failures.push('the server logged the token');
console.log(failures.length ? `dashboard-test: ${failures.length} failed` : 'dashboard-test: all passed');
process.exit(failures.length ? 1 : 0);
