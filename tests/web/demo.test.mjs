// The web demo in headless Chromium: the page starts the game on its first
// scene in demo mode and draws it, sound waits for the first touch, a mouse
// click on PLAY starts the first level and a finger presses its buttons, and
// the save record comes back from the browser's storage after a reload. Run
// through scripts/web.sh --test, which builds the site first.
//
//   WOMPY_WEB_SITE      the built site (build/web/site)
//   WOMPY_CONTENT_DIR   the content folder it was built from
//   WOMPY_CHROMIUM      the browser to use (default: chromium on PATH)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.WOMPY_WEB_SITE || path.join(root, 'build/web/site');
const contentDir = process.env.WOMPY_CONTENT_DIR || path.join(root, 'content');

// A phone held upright.
const VIEWPORT = { width: 390, height: 844 };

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

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

/// Serves the site on 127.0.0.1 at a free port.
function serve(dir) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(dir, name);
    if (!file.startsWith(dir + path.sep) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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
  const expected = expectedScenes();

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
    server = await serve(site);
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
  });

  test('the first visit starts the first scene in demo mode, its sound waiting for a touch', async () => {
    const start = await open(() => page.goto(`http://127.0.0.1:${server.address().port}/`));
    assert.equal(start.scene, expected.title);
    assert.equal(start.sound, 'suspended', 'sound runs before any touch');
    assert.ok(
      consoleLines.some((line) => line.endsWith('Demo mode activated')),
      'no "Demo mode activated" line in:\n' + consoleLines.join('\n'),
    );
    assert.ok(!consoleLines.some((line) => line.startsWith('page error')), consoleLines.join('\n'));
  });

  test('sound starts with the first touch', async () => {
    const soundOn = page.waitForEvent('console', {
      predicate: (message) => message.text() === '[web] Sound on',
      timeout: 5000,
    });
    // A finger in the bar above the game's view, where it touches nothing of the game.
    await page.touchscreen.tap(VIEWPORT.width / 2, 3);
    await soundOn;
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

  test('a click on PLAY starts the first level', { skip: noTitle }, async () => {
    const play = await buttonOnPage('PLAY', 30000);
    await page.mouse.click(play.x, play.y);
    await page.waitForFunction(
      (scene) => Module.ccall('WompyActiveScene', 'string', [], []) === scene,
      expected.firstLevel,
      { timeout: 20000, polling: 250 },
    );
  });

  test("a finger presses the level's buttons", { skip: noTitle }, async (t) => {
    let button;
    try {
      button = await buttonOnPage('', 20000);
    } catch {
      t.skip(`${expected.firstLevel} shows no button`);
      return;
    }
    const pressed = page.waitForEvent('console', {
      predicate: (message) => message.text().endsWith('Button touch: Began'),
      timeout: 5000,
    });
    await page.touchscreen.tap(button.x, button.y);
    await pressed;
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
});
