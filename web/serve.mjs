// Serves the built web demo, compressed, the way a web host would:
//
//   node web/serve.mjs SITE_DIR [--host ADDRESS] [--port N]
//
// Files are sent gzip-compressed to browsers that accept it (every current one), each
// compressed once and kept, with a tag that lets a browser keep them and ask only whether
// they changed. Also imported by the browser test.

import { createServer } from 'node:http';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

/// A request handler for the files under `dir`; `sent` (optional) is told each answer's path
/// and byte count as sent.
export function siteHandler(dir, sent) {
  const root = path.resolve(dir);
  const packed = new Map();  // path -> { mtime, raw, gzip }
  return (req, res) => {
    let name;
    try {
      const url = new URL(req.url, 'http://localhost');
      name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    } catch {
      res.writeHead(400).end();
      return;
    }
    const file = path.resolve(root, name);
    let stat;
    try {
      stat = file.startsWith(root + path.sep) ? statSync(file) : null;
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile() || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(stat ? 405 : 404).end();
      return;
    }
    let entry = packed.get(file);
    if (!entry || entry.mtime !== stat.mtimeMs) {
      const raw = readFileSync(file);
      // PNG is compressed already.
      entry = { mtime: stat.mtimeMs, raw, gzip: path.extname(file) === '.png' ? null : gzipSync(raw, { level: 9 }) };
      packed.set(file, entry);
    }
    // Browsers (and the service worker, when it stores a new build) ask again with the tag
    // they hold; an unchanged file costs a few bytes.
    const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, { ETag: etag, 'Cache-Control': 'no-cache' }).end();
      if (sent) sent(name, 0);
      return;
    }
    const accepts = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const body = accepts && entry.gzip && entry.gzip.length < entry.raw.length ? entry.gzip : entry.raw;
    const ext = path.extname(file);
    const headers = {
      'Content-Type': MIME[ext] || 'application/octet-stream',
      'Content-Length': body.length,
      Vary: 'Accept-Encoding',
      ETag: etag,
      // Kept, but looked at again before each use: a new build is seen at once.
      'Cache-Control': 'no-cache',
    };
    if (body === entry.gzip) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    res.end(body);
    if (sent) sent(name, body.length);
  };
}

/// Serves `dir` on `host`:`port` (0: any free port); resolves to the listening server.
export function serveSite(dir, { host = '127.0.0.1', port = 0, sent } = {}) {
  const server = createServer(siteHandler(dir, sent));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let dir = null;
  let host = '127.0.0.1';
  let port = 8000;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--host') host = args[++i];
    else if (args[i] === '--port') port = Number(args[++i]);
    else dir = args[i];
  }
  if (!dir || !host || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node web/serve.mjs SITE_DIR [--host ADDRESS] [--port N]');
    process.exit(2);
  }
  const server = await serveSite(dir, { host, port });
  const shown = host.includes(':') ? `[${host}]` : host;
  console.log(`web/serve.mjs: serving ${dir} on http://${shown}:${server.address().port}/ (Ctrl-C stops)`);
}
