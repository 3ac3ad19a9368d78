// A static file server for the browser build, on 127.0.0.1 unless told another address.
//
//   node tools/web/serve.mjs [--root DIR] [--host ADDR] [--port N] [--quiet]
//
// Serves DIR (default build-web) with the types the page needs (application/wasm for streaming
// compilation), no caching, and no listing; port 0 picks a free one. --host 0.0.0.0 listens on every
// address, so that a phone on the same network can play (the addresses to open are printed). Prints
// "serving http://HOST:PORT/" once it listens; stops on SIGINT or SIGTERM.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.png': 'image/png', '.ico': 'image/x-icon', '.txt': 'text/plain; charset=utf-8',
};

// `overrides` maps a path ("/settings.json") to the bytes served in place of the file (the tests' page
// settings).
export function startServer({ root, host = '127.0.0.1', port = 0, quiet = false, overrides = {} }) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end('bad request');
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(base, '.' + rel);
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end('forbidden');
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    if (Object.prototype.hasOwnProperty.call(overrides, rel)) {
      const body = Buffer.from(overrides[rel]);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(rel)] || 'application/octet-stream',
        'Content-Length': body.length, 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        if (!quiet) console.log(`404 ${rel}`);
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': st.size,
        'Cache-Control': 'no-store',
      });
      if (req.method === 'HEAD') { res.end(); return; }
      fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

const isMain = process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname);
if (isMain) {
  const args = process.argv.slice(2);
  const opt = { root: 'build-web', host: '127.0.0.1', port: 8000, quiet: false };
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a === '--root') opt.root = args[++i];
    else if (a === '--port') opt.port = Number(args[++i]);
    else if (a === '--host') opt.host = args[++i];
    else if (a === '--quiet') opt.quiet = true;
    else if (a === '-h' || a === '--help') {
      console.log('usage: node tools/web/serve.mjs [--root DIR] [--host ADDR] [--port N] [--quiet]\n' +
        'Serves DIR (default build-web) on ADDR:N (default 127.0.0.1:8000; 0 picks a free port;\n' +
        '--host 0.0.0.0 serves other machines of the network too).');
      process.exit(0);
    } else { console.error(`serve: unknown option ${a} (see --help)`); process.exit(2); }
  }
  if (!fs.existsSync(path.join(opt.root, 'index.html'))) {
    console.error(`serve: ${opt.root}/index.html is missing; run make web first`);
    process.exit(2);
  }
  const server = await startServer(opt).catch((e) => { console.error(`serve: ${e.message}`); process.exit(2); });
  const port = server.address().port;
  const shown = opt.host.includes(':') ? `[${opt.host}]` : opt.host;
  console.log(`serving http://${shown}:${port}/ (${path.resolve(opt.root)}); Ctrl-C stops`);
  if (opt.host === '0.0.0.0' || opt.host === '::') {
    // The addresses another machine of the network can open.
    for (const list of Object.values(os.networkInterfaces()))
      for (const a of list ?? [])
        if (!a.internal && a.family === 'IPv4') console.log(`  on this network: http://${a.address}:${port}/`);
  }
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
