// The web demo in headless Chromium: the first download is small, the page
// starts the game on its first scene in demo mode and draws it, sound waits
// for the first touch, a mouse click on PLAY starts the first level and quick
// finger taps win it, sound pauses while the page is hidden, a phone on its
// side is asked to turn upright, the save record comes back from the
// browser's storage after a reload, the demo starts again with the server
// gone (its offline copy), and a browser without WebGL 2 is told so plainly.
// The level's analytics events reach the collector running beside the
// server; a browser that asks not to be tracked records none.
// Run through scripts/web.sh --test, which builds the site first.
//
//   WOMPY_WEB_SITE      the built site (build/web/site)
//   WOMPY_CONTENT_DIR   the content folder it was built from
//   WOMPY_COLLECTOR     the native wompy-collector (build/default/tools/analytics)
//   WOMPY_ANALYTICS     the native wompy-analytics, which reads what the collector stored
//   WOMPY_CHROMIUM      the browser to use (default: chromium on PATH)
//   WOMPY_WEB_SHOTS     a folder to keep screenshots in, to look at (default: none kept)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveSite } from '../../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.WOMPY_WEB_SITE || path.join(root, 'build/web/site');
const contentDir = process.env.WOMPY_CONTENT_DIR || path.join(root, 'content');
const shots = process.env.WOMPY_WEB_SHOTS || '';
const collectorExe = process.env.WOMPY_COLLECTOR || path.join(root, 'build/default/tools/analytics/wompy-collector');
const analyticsExe = process.env.WOMPY_ANALYTICS || path.join(root, 'build/default/tools/analytics/wompy-analytics');

// What a first visit may download, compressed as the server sends it.
const FIRST_DOWNLOAD_LIMIT = 1.5e6;

// A phone held upright.
const VIEWPORT = { width: 390, height: 844 };

// Quick taps: this far apart on the page's clock, whatever the frame rate. A tap may be sent late
// by the frame that is running when it is due, and only the last one's lateness adds to the whole.
const TAP_GAP_MS = 300;
const TAP_LATENESS_MS = 1000;
// A tap sent late does not crowd the next one closer than this: a tile takes a second press only
// 0.2 s after its last one, as a player's finger would give it.
const TAP_MIN_GAP_MS = 250;

function findChromium() {
  if (process.env.WOMPY_CHROMIUM) return process.env.WOMPY_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (set WOMPY_CHROMIUM)');
}

/// The scene the game starts with, and the level PLAY leads to in demo mode.
function expectedScenes() {
  const hasScene = (name) => existsSync(path.join(contentDir, 'scenes', name + '.json'));
  const title = hasScene('_TitleScreen') ? '_TitleScreen' : 'EngineDemo';
  let firstLevel = null;
  if (title === '_TitleScreen') {
    const flows = JSON.parse(readFileSync(path.join(contentDir, 'scene-flows.json'), 'utf8')).SceneFlows;
    const level = flows.slice(1).find((f) => !f.IsMenuLevel && !f.RequiresMultitouch);
    firstLevel = level ? level.Scene : null;
  }
  return { title, firstLevel };
}

/// wompy-collector on a free port of this machine, storing into `db`; resolves once it listens.
function startCollector(db) {
  return new Promise((resolve, reject) => {
    const child = spawn(collectorExe, ['--db', db, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let said = '';
    const timer = setTimeout(() => reject(new Error('the collector did not start: ' + said)), 20000);
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (m) {
        clearTimeout(timer);
        resolve({ child, port: Number(m[1]) });
      }
    });
  });
}

/// What the collector has stored, one object per event.
function storedEvents(db) {
  if (!existsSync(db)) return [];
  const out = execFileSync(analyticsExe, ['events', db], { encoding: 'utf8' });
  return out.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

/// The record's first time stamp: when it was made (createdAtString comes before any other time).
function createdAt(bytes) {
  const m = /\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z/.exec(Buffer.from(bytes).toString('latin1'));
  return m ? m[0] : null;
}

/// Colours in the screenshot of the page: the bars and what the game view holds.
async function frameStatsIn(page, png) {
  return page.evaluate(async (b64) => {
    const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const { data, width, height } = g.getImageData(0, 0, image.width, image.height);
    const at = (x, y) => Array.from(data.slice((y * width + x) * 4, (y * width + x) * 4 + 3));
    // The game view is 9:16 and centred: on this taller screen, bars above and below it.
    const viewHeight = Math.round((width * 16) / 9);
    const barHeight = Math.floor((height - viewHeight) / 2);
    const colours = new Set();
    let bright = 0;
    let inView = 0;
    for (let y = barHeight + 2; y < height - barHeight - 2; y += 2)
      for (let x = 0; x < width; x += 2) {
        const [r, gr, bl] = at(x, y);
        colours.add(((r >> 3) << 10) | ((gr >> 3) << 5) | (bl >> 3));
        if (r + gr + bl > 240) bright++;
        inView++;
      }
    return {
      barHeight,
      topBar: at(width >> 1, barHeight >> 1),
      bottomBar: at(width >> 1, height - 1 - (barHeight >> 1)),
      viewEdge: at(width >> 1, barHeight + 2),
      colours: colours.size,
      brightShare: bright / inView,
    };
  }, png.toString('base64'));
}

describe('web demo', () => {
  let server;
  let browser;
  let context;
  let page;
  let consoleLines = [];
  const downloads = [];
  const expected = expectedScenes();
  const scratch = mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'wompy-web-test-'));
  const db = path.join(scratch, 'events.sqlite');
  let collector;
  const siteUrl = () => `http://127.0.0.1:${server.address().port}/`;

  async function shoot(name) {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    writeFileSync(path.join(shots, name + '.png'), await page.screenshot());
  }

  const activeScene = () => page.evaluate(() => Module.ccall('WompyActiveScene', 'string', [], []));
  const audioState = () =>
    page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  const frameStats = (png) => frameStatsIn(page, png);
  const saveFile = () =>
    page.evaluate(async () => {
      await Module.wompyDataStored();
      return Array.from(Module.FS.readFile('/data/appData.json.bin'));
    });

  // Until the first touch the test reads the page through its console only: a call into the page
  // counts as a user gesture, and sound would then start without one.
  async function open(navigate) {
    consoleLines = [];
    const started = page.waitForEvent('console', {
      predicate: (message) => message.text().startsWith('[web] Started '),
      timeout: 60000,
    });
    await navigate();
    const line = (await started).text();
    const m = /^\[web\] Started (\S+); sound (\S+)$/.exec(line);
    assert.ok(m, line);
    return { scene: m[1], sound: m[2] };
  }

  before(async () => {
    assert.ok(existsSync(path.join(site, 'index.html')), `no built site in ${site} (scripts/web.sh --build)`);
    collector = await startCollector(db);
    server = await serveSite(site, { sent: (name, bytes) => downloads.push({ name, bytes }), analyticsPort: collector.port });
    const args = [
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      // What a phone's browser does: no sound before the player touches the page.
      '--autoplay-policy=document-user-activation-required',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ];
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
    context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1, hasTouch: true });
    page = await context.newPage();
    page.on('console', (message) => consoleLines.push(message.text()));
    page.on('pageerror', (error) => consoleLines.push('page error: ' + error.message));
  });

  after(async () => {
    await browser?.close();
    server?.close();
    if (collector) {
      const stopped = new Promise((resolve) => collector.child.once('exit', resolve));
      collector.child.kill('SIGTERM');
      await stopped;
    }
    rmSync(scratch, { recursive: true, force: true });
  });

  test('the first visit starts the first scene in demo mode, its sound waiting for a touch', async () => {
    const start = await open(() => page.goto(siteUrl()));
    assert.equal(start.scene, expected.title);
    const total = downloads.reduce((sum, d) => sum + d.bytes, 0);
    const listing = downloads.map((d) => `${d.name} ${d.bytes}`).join(', ');
    console.log(`# first download: ${total} bytes (${listing})`);
    assert.ok(total < FIRST_DOWNLOAD_LIMIT, `the first visit downloads ${total} bytes: ${listing}`);
    assert.equal(start.sound, 'suspended', 'sound runs before any touch');
    assert.ok(
      consoleLines.some((line) => line.endsWith('Demo mode activated')),
      'no "Demo mode activated" line in:\n' + consoleLines.join('\n'),
    );
    assert.ok(!consoleLines.some((line) => line.startsWith('page error')), consoleLines.join('\n'));
  });

  test('sound starts with the first touch, which also ends the logo', async () => {
    const soundOn = page.waitForEvent('console', {
      predicate: (message) => message.text() === '[web] Sound on',
      timeout: 5000,
    });
    const skipped = page.waitForEvent('console', {
      predicate: (message) => message.text().endsWith('logo skipped'),
      timeout: 5000,
    });
    // A finger on the middle of the view while the maker's logo shows (it shows for six seconds).
    const box = await page.locator('#canvas').boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await soundOn;
    await skipped;
    assert.equal(await audioState(), 'running');
  });

  test('the scene is drawn in a portrait view with bars around it', async () => {
    // Scenes fade and fly in: look again until the picture shows the scene, or give up.
    let stats;
    for (let tries = 0; tries < 30; ++tries) {
      stats = await frameStats(await page.screenshot());
      if (stats.colours >= 12 && stats.brightShare > 0.002) break;
      await page.waitForTimeout(500);
    }
    assert.ok(stats.barHeight > 10, JSON.stringify(stats));
    assert.deepEqual(stats.topBar, [0, 0, 0], 'the bar above the view is black');
    assert.deepEqual(stats.bottomBar, [0, 0, 0], 'the bar below the view is black');
    assert.notDeepEqual(stats.viewEdge, [0, 0, 0], 'the view reaches the top of its rectangle');
    // Lit pixels and text make many colours and some bright spots; a blank or failed canvas has neither.
    assert.ok(stats.colours >= 12, `only ${stats.colours} colours in the view: ${JSON.stringify(stats)}`);
    assert.ok(stats.brightShare > 0.002, `almost nothing bright in the view: ${JSON.stringify(stats)}`);
    await shoot('phone-title');
  });

  /// Waits for a button of the game to show, and gives its place on the page.
  async function buttonOnPage(label, timeout) {
    const where = await page.waitForFunction(
      (text) => Module.ccall('WompyLocateButton', 'string', ['string'], [text]) || null,
      label,
      { timeout, polling: 250 },
    );
    const [x, y] = (await where.jsonValue()).split(' ').map(Number);
    const box = await page.locator('#canvas').boundingBox();
    return { x: box.x + x, y: box.y + y };
  }

  const noTitle = expected.firstLevel ? false : 'no title scene yet';

  /// Taps a finger down and up at each place in turn, TAP_GAP_MS apart on the page's own clock: the
  /// page's event queue sends them while the game runs its frames, as a quick player's fingers
  /// would, where Playwright's tap would wait for the page to handle each one (at a few frames a
  /// second, seconds apart). Gives when each tap was sent, in ms from the first, and the page's
  /// frames a second meanwhile.
  async function tapOnTheClock(places) {
    const box = await page.locator('#canvas').boundingBox();
    const inCanvas = places.map((p) => ({ x: p.x - box.x, y: p.y - box.y }));
    return page.evaluate(
      async ({ taps, gap, minGap }) => {
        const canvas = document.getElementById('canvas');
        const send = (type, id, x, y) => {
          const rect = canvas.getBoundingClientRect();
          const at = { clientX: rect.left + x, clientY: rect.top + y };
          const touch = new Touch({
            identifier: id,
            target: canvas,
            ...at,
            pageX: at.clientX + window.scrollX,
            pageY: at.clientY + window.scrollY,
            screenX: at.clientX,
            screenY: at.clientY,
          });
          const held = type === 'touchstart' ? [touch] : [];
          canvas.dispatchEvent(
            new TouchEvent(type, {
              bubbles: true,
              cancelable: true,
              composed: true,
              touches: held,
              targetTouches: held,
              changedTouches: [touch],
            }),
          );
        };
        // Frames the page draws meanwhile, for the log.
        let frames = 0;
        let counting = true;
        const count = () => {
          frames++;
          if (counting) requestAnimationFrame(count);
        };
        requestAnimationFrame(count);
        const start = performance.now();
        const sent = [];
        for (let i = 0; i < taps.length; ++i) {
          // Due on the clock from the first tap, so a late one does not push the rest back, but
          // never closer to the one before than a tile would take.
          const due = Math.max(start + i * gap, i ? start + sent[i - 1] + minGap : start);
          await new Promise((resolve) => setTimeout(resolve, Math.max(0, due - performance.now())));
          sent.push(performance.now() - start);
          // Each finger a new one, as a phone numbers them.
          send('touchstart', 1000 + i, taps[i].x, taps[i].y);
          send('touchend', 1000 + i, taps[i].x, taps[i].y);
        }
        counting = false;
        const seconds = (performance.now() - start) / 1000;
        return { sent, fps: frames / Math.max(seconds, 1e-3) };
      },
      { taps: inCanvas, gap: TAP_GAP_MS, minGap: TAP_MIN_GAP_MS },
    );
  }

  test('a click on PLAY starts the first level', { skip: noTitle }, async () => {
    const play = await buttonOnPage('PLAY', 30000);
    const seenBefore = consoleLines.length;
    await page.mouse.click(play.x, play.y);
    try {
      await page.waitForFunction(
        (scene) => Module.ccall('WompyActiveScene', 'string', [], []) === scene,
        expected.firstLevel,
        { timeout: 20000, polling: 250 },
      );
    } catch (e) {
      // Seen now and then on a loaded machine: say what the game did with the click.
      const where = `the click at ${Math.round(play.x)},${Math.round(play.y)}`;
      const after = consoleLines.slice(seenBefore).slice(-20).join('\n');
      throw new Error(`${where} left the game in ${await activeScene()}; the log since:\n${after}`, { cause: e });
    }
  });

  test('quick finger taps win the first level', { skip: noTitle }, async (t) => {
    let a;
    let b;
    try {
      a = await buttonOnPage('A', 20000);
      b = await buttonOnPage('B', 5000);
    } catch {
      t.skip(`${expected.firstLevel} has no A and B buttons`);
      return;
    }
    const levelsAfter = JSON.parse(readFileSync(path.join(contentDir, 'scene-flows.json'), 'utf8')).SceneFlows.map(
      (f) => f.Scene,
    );
    const next = levelsAfter[levelsAfter.indexOf(expected.firstLevel) + 1];
    let began = 0;
    const counter = (message) => {
      if (message.text().endsWith('Button touch: Began')) began++;
    };
    page.on('console', counter);
    // B lights the rows one by one, A fixes the lit one: four fixes, then B onto the last row.
    const presses = 'BABBABBBABBBBABBBBB';
    const { sent, fps } = await tapOnTheClock([...presses].map((which) => (which === 'A' ? a : b)));
    // The taps' own clock: every one on time, give or take a frame, none waiting for the game to
    // handle the one before. Only a page slower than a frame a gap sends them a frame apart.
    const gaps = sent.slice(1).map((t, i) => Math.round(t - sent[i]));
    const span = sent[sent.length - 1] - sent[0];
    const gap = Math.max(TAP_GAP_MS, 1000 / Math.max(fps, 0.1));
    console.log(`# ${presses.length} taps in ${Math.round(span)} ms at ${fps.toFixed(1)} fps, gaps ${gaps.join(' ')}`);
    assert.ok(
      span <= (presses.length - 1) * gap + TAP_LATENESS_MS,
      `the taps took ${Math.round(span)} ms at ${fps.toFixed(1)} fps, not ${Math.round(gap)} ms apart: ${gaps.join(' ')}`,
    );
    await shoot('phone-level-won');
    await page.waitForFunction((scene) => Module.ccall('WompyActiveScene', 'string', [], []) !== scene, expected.firstLevel, {
      timeout: 60000,
      polling: 250,
    });
    page.off('console', counter);
    assert.equal(began, presses.length, 'every tap reached a button');
    if (next) assert.equal(await activeScene(), next);
  });

  test('the level played reaches the collector as its events, once each', { skip: noTitle }, async () => {
    let events = [];
    const deadline = Date.now() + 30000;
    const ended = () => events.some((e) => e.name === 'level_end' && e.levelName === expected.firstLevel);
    while (!ended() && Date.now() < deadline) {
      await page.waitForTimeout(250);
      events = storedEvents(db);
    }
    assert.ok(ended(), `no level_end of ${expected.firstLevel} in: ${JSON.stringify(events)}`);
    const start = events.find((e) => e.name === 'level_start' && e.levelName === expected.firstLevel);
    const end = events.find((e) => e.name === 'level_end' && e.levelName === expected.firstLevel);
    assert.ok(start, 'no level_start of ' + expected.firstLevel);
    assert.equal(end.platform, 'Web');
    assert.equal(end.levelNumber, 1);
    assert.equal(end.install, start.install);
    assert.ok(Number.isInteger(end.attributes.timeseconds), JSON.stringify(end));
    assert.equal(new Set(events.map((e) => e.id)).size, events.length, 'an event was stored twice');
    // The outbox in the browser's storage knows it has been delivered.
    const state = await page.evaluate(() => JSON.parse(new TextDecoder().decode(Module.FS.readFile('/data/analytics-outbox.json'))));
    assert.equal(state.install, end.install);
    assert.ok(state.deliveredTo > 0, JSON.stringify(state));
  });

  test('sound pauses while the page is hidden and comes back when it is shown', async () => {
    assert.equal(await audioState(), 'running');
    const setHidden = (hidden) =>
      page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended', null, { timeout: 5000 });
    await setHidden(false);
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 5000 });
  });

  test('a phone turned on its side is asked to turn upright, and plays on once it is', async () => {
    const turn = page.locator('#turn');
    assert.equal(await turn.isVisible(), false);
    await page.setViewportSize({ width: VIEWPORT.height, height: VIEWPORT.width });
    await turn.waitFor({ state: 'visible', timeout: 5000 });
    await shoot('phone-landscape');
    await page.setViewportSize(VIEWPORT);
    await turn.waitFor({ state: 'hidden', timeout: 5000 });
    // The game fills the upright view again.
    const box = await page.locator('#canvas').boundingBox();
    assert.equal(Math.round(box.width), VIEWPORT.width);
    assert.equal(Math.round(box.height), VIEWPORT.height);
  });

  test('the save record survives a reload', async () => {
    const before = await saveFile();
    const made = createdAt(before);
    assert.ok(made, 'no time stamp in the save record');
    if (expected.firstLevel)
      assert.ok(Buffer.from(before).includes(expected.firstLevel), 'the level started is not in the record');

    await open(() => page.reload());
    const afterReload = await saveFile();
    assert.equal(createdAt(afterReload), made, 'the record was made anew');
    if (expected.firstLevel)
      assert.ok(Buffer.from(afterReload).includes(expected.firstLevel), 'the played level was forgotten');
    assert.ok(
      !consoleLines.some((line) => line.endsWith('Demo mode activated')),
      'a second visit made a new record:\n' + consoleLines.join('\n'),
    );
  });

  test('a browser that asks not to be tracked records no analytics', async () => {
    const privateContext = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1, hasTouch: true });
    const quiet = await privateContext.newPage();
    await quiet.addInitScript(() => Object.defineProperty(Navigator.prototype, 'doNotTrack', { get: () => '1' }));
    const lines = [];
    quiet.on('console', (message) => lines.push(message.text()));
    const started = quiet.waitForEvent('console', {
      predicate: (message) => message.text().startsWith('[web] Started '),
      timeout: 60000,
    });
    const switchedOff = quiet.waitForEvent('console', {
      predicate: (message) => message.text().endsWith('Analytics are switched off: nothing is recorded'),
      timeout: 60000,
    });
    await quiet.goto(siteUrl());
    await started;
    await switchedOff;
    assert.ok(lines.includes('[web] Analytics off: the browser asks not to be tracked'), lines.join('\n'));
    const files = await quiet.evaluate(() => Module.FS.readdir('/data'));
    assert.ok(!files.includes('analytics.jsonl') && !files.includes('analytics-outbox.json'), files.join(' '));
    await privateContext.close();
  });

  test('with the server gone, the offline copy starts the demo again', async () => {
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    // Every file stored before the server goes.
    await page.waitForFunction(
      () => caches.keys().then((names) => names.some((n) => n.startsWith('wompy-'))),
      null,
      { timeout: 20000, polling: 250 },
    );
    await page.evaluate(async () => {
      const names = await caches.keys();
      const store = await caches.open(names.find((n) => n.startsWith('wompy-')));
      while ((await store.keys()).length < 8) await new Promise((r) => setTimeout(r, 100));
    });
    await new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
    server = null;
    const start = await open(() => page.reload());
    assert.equal(start.scene, expected.title);
  });

  test('a browser without WebGL 2 is told so in plain words', async () => {
    const plain = await context.newPage();
    await plain.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
      };
    });
    await plain.goto(page.url());
    const status = plain.locator('#status');
    // The page says so as soon as its script runs, before the game's code is compiled.
    try {
      await plain.waitForFunction(() => /WebGL 2/.test(document.getElementById('status')?.textContent), null, {
        timeout: 45000,
      });
    } catch (e) {
      const seen = await status.textContent().catch(() => '(no status)');
      throw new Error(`no word about WebGL 2; the status said: ${JSON.stringify(seen)}`, { cause: e });
    }
    assert.ok(await status.isVisible());
    const text = await status.textContent();
    assert.match(text, /no WebGL 2/);
    assert.doesNotMatch(text, /EGL_/);
    if (shots) writeFileSync(path.join(shots, 'no-webgl2.png'), await plain.screenshot());
    await plain.close();
  });
});
