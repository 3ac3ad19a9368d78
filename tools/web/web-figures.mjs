// The browser build's figures, measured in one run on this machine:
//
//   node tools/web/web-figures.mjs [--root DIR] [--bench PATH] [--runs N]     (make web-figures)
//
// - bytes to download: every file of the page, raw and gzip (level 9, as a server would send it);
// - cold start: a fresh headless Chromium (empty profile and cache) opening the page, from navigation to
//   the first presented frame (window.tavoFirstFrameMs), median of N runs; the baseline is the same
//   browser opening a page that only creates a WebGL canvas and presents one frame;
// - frame time of the heaviest level (the level template that builds the most objects), autoplayed at a
//   fixed 1/60 s per frame, 720x1280 device pixels: milliseconds of the player's frame in the page (the
//   browser rasterizes afterwards, in its GPU process, not counted) against the desktop build's own
//   measure of the same frame (bench/bench_frame, BM_GameFrame, headless software drawing, counted), run
//   here now; and the page's frame rate over the same frames.
// Prints a table in Markdown.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { startServer } from './serve.mjs';
import { launch, openPage, waitFrames } from './browser.mjs';

const args = process.argv.slice(2);
let root = 'build-web';
let benchExe = 'build/bench/bench_frame';
let runs = 5;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--root') root = args[++i];
  else if (args[i] === '--bench') benchExe = args[++i];
  else if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '-h' || args[i] === '--help') {
    console.log('usage: node tools/web/web-figures.mjs [--root DIR] [--bench PATH] [--runs N]');
    process.exit(0);
  } else { console.error(`web-figures: unknown option ${args[i]}`); process.exit(2); }
}
const say = (s) => console.error(`web-figures: ${s}`);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

// ---- bytes
const files = ['index.html', 'ringroll.js', 'ringroll.wasm', 'ringroll.data', 'settings.json'];
const sizes = files.map((f) => {
  const b = fs.readFileSync(path.join(root, f));
  return { f, raw: b.length, gz: zlib.gzipSync(b, { level: 9 }).length };
});
const total = sizes.reduce((a, s) => ({ raw: a.raw + s.raw, gz: a.gz + s.gz }), { raw: 0, gz: 0 });

const BASELINE = `<!doctype html><html><body style="margin:0"><canvas id="c" width="720" height="1280"></canvas><script>
const gl = document.getElementById('c').getContext('webgl');
gl.clearColor(0.1, 0.15, 0.2, 1); gl.clear(gl.COLOR_BUFFER_BIT);
requestAnimationFrame(() => { window.tavoFirstFrameMs = performance.now(); });
</script></body></html>`;

const server = await startServer({ root, quiet: true, overrides: { '/baseline.html': BASELINE } });
const base = `http://127.0.0.1:${server.address().port}/`;
const viewport = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function coldStart(url) {
  const { browser, close } = await launch();
  try {
    const page = await openPage(browser, url, { viewport });
    await page.waitForFunction(() => window.tavoFirstFrameMs > 0, { timeout: 30000 });
    return await page.evaluate(() => window.tavoFirstFrameMs);
  } finally {
    await close();
  }
}

say(`cold start, ${runs} fresh browsers each for the page and the baseline`);
const cold = [], blank = [];
for (let i = 0; i < runs; i++) {
  cold.push(await coldStart(base));
  blank.push(await coldStart(`${base}baseline.html`));
}

say('frame time of the heaviest level in the page');
// Every level template the game plays (the game scene's GameLevels), so the heaviest is found among all.
const templateCount = (() => {
  const scene = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'assets', 'scenes', 'Game.json');
  const find = (o) => {
    if (Array.isArray(o)) { for (const v of o) { const n = find(v); if (n) return n; } return 0; }
    if (o && typeof o === 'object') {
      if (Array.isArray(o.GameLevels)) return o.GameLevels.length;
      for (const v of Object.values(o)) { const n = find(v); if (n) return n; }
    }
    return 0;
  };
  const n = find(JSON.parse(fs.readFileSync(scene, 'utf8')));
  if (!n) { console.error(`web-figures: no GameLevels in ${scene}`); process.exit(2); }
  return n;
})();
const { browser, close } = await launch();
let web;
try {
  const page = await openPage(browser, `${base}?autoplay=1&fixed-dt=${1 / 60}`, { viewport });
  await waitFrames(page, 30);
  // Each template once: its object count a few frames after it was built.
  const counts = await page.evaluate(async (templates) => {
    const c = [];
    const frames = () => new Promise((resolve) => {
      const until = window.tavoFrames + 3;
      const tick = () => (window.tavoFrames >= until ? resolve() : requestAnimationFrame(tick));
      tick();
    });
    for (let level = 0; level < templates; level++) {
      Module._tavo_page_play_level(level);
      await frames();
      c.push(Module.tavoState().objects);
    }
    return c;
  }, templateCount);
  say(`heaviest of ${counts.length} templates: ${counts.indexOf(Math.max(...counts)) + 1}`);
  const heaviest = counts.indexOf(Math.max(...counts));
  web = await page.evaluate(async (level) => {
    Module._tavo_page_play_level(level);
    const frames = () => window.tavoFrames;
    const wait = (n) => new Promise((resolve) => {
      const until = frames() + n;
      const tick = () => (frames() >= until ? resolve() : requestAnimationFrame(tick));
      tick();
    });
    await wait(60);
    Module._tavo_page_frame_times();  // reset
    const f0 = frames(), t0 = performance.now();
    await wait(1500);
    const fps = (frames() - f0) / ((performance.now() - t0) / 1000);
    return { level, ...JSON.parse(UTF8ToString(Module._tavo_page_frame_times())), fps };
  }, heaviest);
  web.objects = counts[heaviest];
} finally {
  await close();
  server.close();
}

say(`the desktop frame (${benchExe} --benchmark_filter=BM_GameFrame)`);
let native = null;
if (fs.existsSync(benchExe)) {
  const out = execFileSync(benchExe, ['--benchmark_filter=BM_GameFrame', '--benchmark_format=json'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const b = JSON.parse(out).benchmarks.find((x) => x.name.startsWith('BM_GameFrame'));
  native = { p50: b.p50_ms, p99: b.p99_ms, level: b.level };
} else say(`${benchExe} is missing (make build): no desktop baseline`);

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
const ms = (n) => `${n.toFixed(2)} ms`;
console.log('| What | Figure | Baseline | Ratio |');
console.log('|---|---|---|---|');
for (const s of sizes) console.log(`| download: ${s.f} | ${kb(s.raw)} raw, ${kb(s.gz)} gzip | | |`);
console.log(`| download in all | ${(total.raw / 1048576).toFixed(2)} MB raw, ${(total.gz / 1048576).toFixed(2)} MB gzip | | aim ≤ 2 MB gzip |`);
console.log(`| cold start to the first drawn frame, headless Chromium (median of ${runs}) | ${median(cold).toFixed(0)} ms (${Math.min(...cold).toFixed(0)}–${Math.max(...cold).toFixed(0)}) | a page presenting one WebGL frame: ${median(blank).toFixed(0)} ms | ${(median(cold) / median(blank)).toFixed(1)} (aim ≤ 1.5 s) |`);
if (native) {
  console.log(`| frame of the heaviest level (template ${web.level + 1}, ${web.objects} objects), autoplayed, p50 / p99 | ${ms(web.p50)} / ${ms(web.p99)} in the page, ${web.fps.toFixed(0)} frames/s | the desktop build: ${ms(native.p50)} / ${ms(native.p99)} (template ${native.level + 1}) | ${(web.p50 / native.p50).toFixed(2)} / ${(web.p99 / native.p99).toFixed(2)} (aim ≤ 2) |`);
} else {
  console.log(`| frame of the heaviest level, p50 / p99 | ${ms(web.p50)} / ${ms(web.p99)}, ${web.fps.toFixed(0)} frames/s | (no desktop build) | |`);
}
