// Serves the built web demo, compressed, the way a web host would:
//
//   node web/serve.mjs SITE_DIR [--host ADDRESS] [--port N] [--analytics-port N]
//
// Files are sent gzip-compressed to browsers that accept it (every current one), each
// compressed once and kept, with a tag that lets a browser keep them and ask only whether
// they changed. With --analytics-port, the page is told to send its analytics to the
// collector on that port of the machine it came from (a <meta name="wompy-analytics">,
// as a web host would write into index.html). Also imported by the browser test.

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

/// The collector's address for a page asked for as `host` (the request's Host header), on the same
/// machine; null for a host that is no plain name or address.
export function collectorFor(host, analyticsPort) {
  let hostname;
  try {
    hostname = new URL('http://' + (host || '')).hostname;
  } catch {
    return null;
  }
  if (!/^[A-Za-z0-9.-]+$/.test(hostname) && !/^\[[0-9A-Fa-f:.]+\]$/.test(hostname)) return null;
  return `http://${hostname}:${analyticsPort}/v1/logs`;
}

/// The page with the collector's address in its head.
function withCollector(html, endpoint) {
  return Buffer.from(html.toString('utf8').replace('<head>', `<head>\n<meta name="wompy-analytics" content="${endpoint}">`));
}

/// A request handler for the files under `dir`; `sent` (optional) is told each answer's path
/// and byte count as sent; `analyticsPort` (optional) is the port of the collector beside it.
export function siteHandler(dir, sent, { analyticsPort = 0 } = {}) {
  const root = path.resolve(dir);
  const packed = new Map();  // path (and collector) -> { mtime, raw, gzip }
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
    // The page names the collector by the address it was asked for by: a phone reaches this
    // machine by another name than the machine itself does.
    const collector = analyticsPort && name === 'index.html' ? collectorFor(req.headers.host, analyticsPort) : null;
    const key = collector ? file + '|' + collector : file;
    let entry = packed.get(key);
    if (!entry || entry.mtime !== stat.mtimeMs) {
      const raw = collector ? withCollector(readFileSync(file), collector) : readFileSync(file);
      // PNG is compressed already.
      entry = { mtime: stat.mtimeMs, raw, gzip: path.extname(file) === '.png' ? null : gzipSync(raw, { level: 9 }) };
      packed.set(key, entry);
    }
    // Browsers (and the service worker, when it stores a new build) ask again with the tag
    // they hold; an unchanged file costs a few bytes.
    const etag = `"${entry.raw.length.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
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
export function serveSite(dir, { host = '127.0.0.1', port = 0, sent, analyticsPort = 0 } = {}) {
  const server = createServer(siteHandler(dir, sent, { analyticsPort }));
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
  let analyticsPort = 0;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--host') host = args[++i];
    else if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--analytics-port') analyticsPort = Number(args[++i]);
    else dir = args[i];
  }
  const isPort = (n) => Number.isInteger(n) && n >= 0 && n <= 65535;
  if (!dir || !host || !isPort(port) || !isPort(analyticsPort)) {
    console.error('usage: node web/serve.mjs SITE_DIR [--host ADDRESS] [--port N] [--analytics-port N]');
    process.exit(2);
  }
  const server = await serveSite(dir, { host, port, analyticsPort });
  const shown = host.includes(':') ? `[${host}]` : host;
  console.log(`web/serve.mjs: serving ${dir} on http://${shown}:${server.address().port}/ (Ctrl-C stops)`);
}
