// The browser version in a real browser: headless Chromium (Debian's) loads build-web/ from a
// server on this machine and plays it as a player would, with key events, and the checks look
// at its pictures as the native picture tests do (tests/e2e/picture_test.cpp).
//   node tests/web/browser_test.mjs [BUILD_FOLDER]
// Prints one line a check and "browser: N passed, M failed"; exit status 1 when one failed.
// PITLANE_KEEP_PICTURES=DIR keeps the screenshots.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from '../../tools/serve-web.mjs';
import { Browser } from './chromium.mjs';
import { decodePng } from './png.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildFolder = process.argv[2] || path.join(source, 'build-web');
const references = path.join(source, 'tests/e2e/fixtures/pictures');

// --- Pictures, as the native picture tests read them -------------------------------------------

function at(image, x, y) {
  const i = (y * image.width + x) * 4;
  return [image.rgba[i] / 255, image.rgba[i + 1] / 255, image.rgba[i + 2] / 255];
}
function count(image, [x0, y0, x1, y1], is) {
  let n = 0;
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (is(at(image, x, y))) ++n;
  return n;
}
// Player 1's cabin (amber) and player 2's (cyan), as lit; the countdown's gold; letters white.
const amber = ([r, g, b]) => r > 0.75 && g > 0.4 && g < 0.86 && b < 0.3;
const cyan = ([r, g, b]) => b > 0.7 && g > 0.55 && r < 0.4;
const gold = ([r, g, b]) => r > 0.85 && g > 0.62 && g < 0.92 && b < 0.45;
const white = ([r, g, b]) => r > 0.88 && g > 0.88 && b > 0.88;

// The white letters of a region against a stored mask (white where a letter is): fewer than a
// fifth of the letters' pixels may differ.
function lettersDiffer(image, [x0, y0, x1, y1], name) {
  const mask = decodePng(readFileSync(path.join(references, name + '.png')));
  if (mask.width !== x1 - x0 || mask.height !== y1 - y0) return `${name}: the mask is another size`;
  let letters = 0, differ = 0;
  for (let y = y0; y < y1; ++y)
    for (let x = x0; x < x1; ++x) {
      const want = mask.rgba[((y - y0) * mask.width + (x - x0)) * 4] > 127;
      letters += want ? 1 : 0;
      differ += want !== white(at(image, x, y)) ? 1 : 0;
    }
  return differ < letters / 5 ? '' : `${name}: ${differ} of ${letters} letter pixels differ`;
}

// --- Checks ------------------------------------------------------------------------------------

const checks = [];
const check = (name, run) => checks.push({ name, run });
const figures = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

let address = '';
let browser = null;
let pages = [];  // the pages a check opened, closed after it

async function openPage(query = '', { before } = {}) {
  const page = await browser.newPage();
  pages.push(page);
  // The pictures' own size, as the native tests draw them.
  await page.send('Emulation.setDeviceMetricsOverride',
                  { width: 1280, height: 720, deviceScaleFactor: 1, mobile: false });
  if (before) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: before });
  await page.navigate(address + query);
  return page;
}
const status = (page) => page.evaluate('Module.pitlane.status()');
// Reloads and waits until the old document is gone.
async function reload(page) {
  await page.evaluate('window.pitlaneOldDocument = true');
  await page.reload();
  await page.waitFor('!window.pitlaneOldDocument', 20, 'the reload');
}
async function picture(page, name) {
  const png = await page.screenshot();
  if (process.env.PITLANE_KEEP_PICTURES)
    writeFileSync(path.join(process.env.PITLANE_KEEP_PICTURES, `web_${name}.png`), png);
  return decodePng(png);
}
async function waitForScene(page, scene, seconds = 60) {
  await page.waitFor(`typeof Module == "object" && Module.pitlane && ` +
                     `Module.pitlane.status().scene == ${JSON.stringify(scene)}`, seconds,
                     `the scene ${scene}`);
}

check('the page loads to the menu', async () => {
  const page = await openPage();
  await waitForScene(page, 'Menu');
  const loaded = await page.waitFor('Module.pitlaneTimes && Module.pitlaneTimes.firstMenuFrame', 10,
                                    'the first menu frame');
  figures.push(`load to the first menu frame: ${(loaded / 1000).toFixed(2)} s`);
  await page.waitFor('Module.pitlane.status().page === 0 && Module.pitlane.status().focus', 10,
                     'the hub with its focus');
  await sleep(1500);  // the menu fades in
  const image = await picture(page, 'menu');
  // The title in gold over the hub's buttons.
  expect(count(image, [340, 40, 940, 200], gold) > 3000, 'no gold title on the menu');
});

let racePage = null;
let keepOpen = false;
check('a race starts from the address with the car, the countdown and the position', async () => {
  racePage = await openPage('?race=Pinewood_Circuit');
  keepOpen = true;  // the next check drives it
  await waitForScene(racePage, 'Pinewood_Circuit');
  // The countdown's big gold digit in the middle, above the car, within its three seconds.
  let image = null;
  for (let tries = 0; tries < 40; ++tries) {
    image = await picture(racePage, 'race_start');
    if (count(image, [520, 200, 760, 345], gold) > 1200) break;
    await sleep(100);
  }
  expect(count(image, [520, 200, 760, 345], gold) > 1200, 'no countdown digit');
  expect(count(image, [520, 330, 760, 520], amber) > 1500, "no player's car in front of the camera");
  const letters = lettersDiffer(image, [30, 48, 200, 104], 'position_4_of_4');
  expect(!letters, letters);
});

check('the car drives with the keys and stops pulling when the page loses focus', async () => {
  expect(racePage, 'no race page');
  const page = racePage;
  await page.waitFor('Module.pitlane.status().clock > 0.2', 15, 'the race clock');
  const start = (await status(page)).player1;
  await page.key('keyDown', 'ArrowUp');
  await sleep(3000);
  const driving = (await status(page)).player1;
  expect(driving.kmh > 30, `held Up for 3 s and the car runs at ${driving.kmh} km/h`);
  expect(driving.distance > start.distance + 1, 'the car has not gone forward');
  const frames = (await status(page)).frames;
  figures.push(`one-player race (1280x720, SwiftShader WebGL 2): game work median ` +
               `${frames.workMedianMs.toFixed(1)} ms, 99th percentile ${frames.workP99Ms.toFixed(1)} ms; ` +
               `frame to frame median ${frames.intervalMedianMs.toFixed(1)} ms, 99th percentile ` +
               `${frames.intervalP99Ms.toFixed(1)} ms`);
  // The key is still down as far as the browser knows, but the page lost the focus: the game
  // takes every key as released.
  await page.evaluate('window.dispatchEvent(new FocusEvent("blur")), true');
  await sleep(1500);
  const after = (await status(page)).player1;
  expect(after.kmh < driving.kmh * 0.8,
         `after losing focus the car still runs at ${after.kmh} km/h (was ${driving.kmh})`);
  await page.key('keyUp', 'ArrowUp');
});

check('two players and the autopilot from the address share the screen', async () => {
  const page = await openPage('?race=Pinewood_Circuit&players=2&autopilot');
  await waitForScene(page, 'Pinewood_Circuit');
  await sleep(1200);
  const image = await picture(page, 'two_players');
  expect(count(image, [160, 330, 480, 540], amber) > 1000, "no player 1's car on the left");
  expect(count(image, [800, 330, 1120, 540], cyan) > 1000, "no player 2's car on the right");
  await page.waitFor('Module.pitlane.status().clock > 2', 20, 'the race under way');
  const player = (await status(page)).player1;
  expect(player.kmh > 20, `the autopilot drives player 1 at ${player.kmh} km/h`);
});

check('a Time Trial run stays on the leaderboard after a reload', async () => {
  const query = '?race=Harbour_Oval&mode=TimeTrial&laps=1&autopilot';
  const page = await openPage(query);
  await waitForScene(page, 'Harbour_Oval');
  const before = (await status(page)).leaderboard.length;
  // The name entry (page 9) after a lap; OK adds the run under the name shown.
  await page.waitFor('Module.pitlane.status().page === 9', 150, 'the name entry');
  for (let presses = 0; presses < 12; ++presses) {
    const { focus, leaderboard } = await status(page);
    if (leaderboard.length > before) break;
    await page.tap(focus === 'btn_ValidateLetter' ? 'Enter' : 'ArrowDown');
    await sleep(250);
  }
  const stored = (await status(page)).leaderboard;
  expect(stored.length === before + 1, `the leaderboard has ${stored.length} runs, ${before} before`);
  await page.waitFor('Module.pitlaneSaves > 0 && !Module.pitlaneSaving()', 10, 'the save');
  await reload(page);
  await waitForScene(page, 'Harbour_Oval');
  const after = (await status(page)).leaderboard;
  const same = (a, b) => a.length === b.length && a.every((row, i) => row.ms === b[i].ms);
  expect(same(after, stored), `after the reload: ${JSON.stringify(after)}, before: ${JSON.stringify(stored)}`);
});

check('a browser that refuses storage gets a message and plays on', async () => {
  const page = await openPage('', { before: 'delete window.indexedDB; window.indexedDB = undefined;' });
  await waitForScene(page, 'Menu');
  const message = await page.evaluate('document.getElementById("message").textContent');
  expect(/keeps no saved data/.test(message), `the page says "${message}"`);
});

check('the online page says online races are not in the browser yet', async () => {
  const page = await openPage('?scene=Zarvo_Lobby');
  await waitForScene(page, 'Zarvo_Lobby');
  await sleep(300);
  const text = await page.evaluate('Module.pitlane.text("Txt_Message")');
  expect(/not in the browser yet/.test(text), `the lobby says "${text}"`);
});

// --- Running -----------------------------------------------------------------------------------

const { server, address: served } = await serve(buildFolder, 0);
address = served;
let passed = 0, failed = 0;
// PITLANE_WEB_CHECKS=TEXT runs only the checks whose names hold TEXT.
const only = process.env.PITLANE_WEB_CHECKS || '';
try {
  browser = await Browser.launch({ width: 1280, height: 720 });
  for (const { name, run } of checks.filter((c) => c.name.includes(only))) {
    const started = Date.now();
    try {
      await run();
      ++passed;
      console.log(`ok      ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      ++failed;
      console.log(`FAILED  ${name}: ${error.message}`);
      for (const page of pages) console.log('  page said: ' + page.console.slice(-15).join('\n  page said: '));
    }
    // A page left running would draw on in the background and slow the next check.
    if (!keepOpen) {
      for (const page of pages) await page.close();
      pages = [];
    }
    keepOpen = false;
  }
} catch (error) {
  ++failed;
  console.log(`FAILED  the browser did not start: ${error.message}`);
} finally {
  if (browser) await browser.close();
  server.close();
}
for (const figure of figures) console.log(`figure: ${figure}`);
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
