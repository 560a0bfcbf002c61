// Frame times of the browser version in headless Chromium (SwiftShader WebGL 2, on the CPU):
// the menu, a one-player race and a two-player race with the autopilot, at 1280x720. Each
// figure is over the last 300 frames after the scene has run for a while: the game's own work
// per frame (input, physics, drawing calls) and the time from one animation frame to the next,
// which is what a player sees (the drawing itself runs in Chromium's GPU process).
//   tools/build-web && node bench/web_frames.mjs [BUILD_FOLDER]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from '../tools/serve-web.mjs';
import { Browser } from '../tests/web/chromium.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildFolder = process.argv[2] || path.join(source, 'build-web');
const runs = [
  { name: 'menu (hub, turning cars)', query: '', scene: 'Menu' },
  { name: 'one-player race', query: '?race=Pinewood_Circuit&autopilot', scene: 'Pinewood_Circuit' },
  { name: 'two-player race', query: '?race=Pinewood_Circuit&players=2&autopilot',
    scene: 'Pinewood_Circuit' },
];

const { server, address } = await serve(buildFolder, 0);
const browser = await Browser.launch({ width: 1280, height: 720 });
try {
  for (const run of runs) {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride',
                    { width: 1280, height: 720, deviceScaleFactor: 1, mobile: false });
    await page.navigate(address + run.query);
    await page.waitFor(`typeof Module == "object" && Module.pitlane && ` +
                       `Module.pitlane.status().scene == "${run.scene}"`, 60, run.scene);
    // Past the countdown, then 300 frames of the race under way.
    await new Promise((r) => setTimeout(r, 4000));
    await page.waitFor('Module.pitlane.status().frames.count >= 300', 60, '300 frames');
    await new Promise((r) => setTimeout(r, 6000));
    const { frames } = await page.evaluate('Module.pitlane.status()');
    console.log(`${run.name}: frame to frame median ${frames.intervalMedianMs.toFixed(1)} ms ` +
                `(${(1000 / frames.intervalMedianMs).toFixed(0)} frames a second), 99th ` +
                `percentile ${frames.intervalP99Ms.toFixed(1)} ms; game work median ` +
                `${frames.workMedianMs.toFixed(1)} ms, 99th percentile ${frames.workP99Ms.toFixed(1)} ms`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
