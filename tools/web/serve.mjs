// Serves the browser build's site folder: `make serve-web` (and the checks) run it.
// Usage: node serve.mjs SITE_DIR [--host 127.0.0.1] [--port 8080]
// Files are sent gzipped to a browser that takes it; sw.js and index.html are never cached, so a
// new build is seen on the next load. Only files inside SITE_DIR are served.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Starts the server; resolves to it once it listens (port 0: any free port).
export function serve(dir, { host = '127.0.0.1', port = 8080, log = () => {} } = {}) {
  const root = path.resolve(dir);
  const gzipped = new Map();  // path -> { mtime, body }
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(root, '.' + name);
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile() || (req.method !== 'GET' && req.method !== 'HEAD')) {
        res.writeHead(err || !st.isFile() ? 404 : 405).end();
        log(`${req.method} ${req.url} -> 404`);
        return;
      }
      const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' };
      const base = path.basename(file);
      headers['Cache-Control'] = base === 'sw.js' || base === 'index.html' ? 'no-cache' : 'max-age=60';
      const send = (body) => {
        headers['Content-Length'] = body.length;
        res.writeHead(200, headers);
        res.end(req.method === 'HEAD' ? undefined : body);
      };
      fs.readFile(file, (readErr, body) => {
        if (readErr) {
          res.writeHead(500).end();
          return;
        }
        if (!/\bgzip\b/.test(req.headers['accept-encoding'] || '') || base.endsWith('.png')) {
          send(body);
          return;
        }
        let hit = gzipped.get(file);
        if (!hit || hit.mtime !== st.mtimeMs) {
          hit = { mtime: st.mtimeMs, body: zlib.gzipSync(body, { level: 9 }) };
          gzipped.set(file, hit);
        }
        headers['Content-Encoding'] = 'gzip';
        headers.Vary = 'Accept-Encoding';
        send(hit.body);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
  const dir = args[0];
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve.mjs: no site in '${dir}' (make web builds it)`);
    process.exit(2);
  }
  const host = opt('--host', '127.0.0.1');
  const port = Number(opt('--port', '8080'));
  try {
    await serve(dir, { host, port });
  } catch (e) {
    console.error(`serve.mjs: can't listen on ${host}:${port}: ${e.message}`);
    process.exit(1);
  }
  const shown = host === '0.0.0.0' || host === '::' ? 'THIS-MACHINE' : host;
  console.log(`hexfuse is served at http://${shown}:${port}/  (Ctrl+C stops)`);
  if (shown === 'THIS-MACHINE')
    console.log('Open it on a phone on the same network with this machine\'s address. Over plain ' +
                'http from another machine the page plays but cannot install or work offline.');
}
