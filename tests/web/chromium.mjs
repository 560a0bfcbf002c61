// A small driver for headless Chromium over its DevTools protocol, on the pipe Chromium opens
// with --remote-debugging-pipe (file descriptors 3 and 4): no network port, no npm package.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// Debian's package, found on PATH, or CHROMIUM naming another.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        if ((statSync(file).mode & 0o111) !== 0) return file;
      } catch {}
    }
  }
  return null;
}

export class Browser {
  static async launch({ width = 960, height = 540, extraArgs = [] } = {}) {
    const executable = findChromium();
    if (!executable) throw new Error('no chromium on PATH (tools/install-deps --web-test installs it)');
    const profile = mkdtempSync(path.join(os.tmpdir(), 'pitlane-chromium-'));
    const args = [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
      // WebGL 2 on the CPU: SwiftShader through ANGLE (plain --use-gl=swiftshader loses it).
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      // A closed network: nothing may try to reach out.
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-quic', '--no-first-run', '--no-default-browser-check', '--mute-audio',
      '--autoplay-policy=no-user-gesture-required',
      // Animation frames keep coming for a page nobody looks at.
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
      `--window-size=${width},${height}`,
      ...extraArgs,
    ];
    // Chromium's sandbox will not start as root; never turn it off for anyone else.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const child = spawn(executable, [...args, 'about:blank'],
                        { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = false;
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-20000); });
    child.on('exit', () => {
      this.exited = true;
      for (const { reject } of this.pending.values()) reject(new Error('chromium exited'));
      this.pending.clear();
    });
    this.toBrowser = child.stdio[3];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      if (this.exited) return reject(new Error('chromium exited'));
      this.pending.set(id, { resolve, reject, method });
      this.toBrowser.write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch {}
    if (!this.exited) this.child.kill('SIGKILL');
    await new Promise((r) => (this.exited ? r() : this.child.once('exit', r)));
    // Chromium's helper processes may still be writing their last files for a moment.
    for (let attempt = 0; ; ++attempt) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        break;
      } catch (error) {
        if (attempt >= 30) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        const text = message.params.args.map((a) => a.value ?? a.description ?? '').join(' ');
        this.console.push(text);
      } else if (message.method === 'Runtime.exceptionThrown') {
        const details = message.params.exceptionDetails;
        this.console.push('exception: ' + (details.exception?.description || details.text));
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async close() {
    const { targetInfo } = await this.send('Target.getTargetInfo').catch(() => ({}));
    if (targetInfo) await this.browser.send('Target.closeTarget', { targetId: targetInfo.targetId }).catch(() => {});
  }

  async navigate(url) {
    await this.send('Page.navigate', { url });
  }

  async reload() {
    await this.send('Page.reload', { ignoreCache: true });
  }

  // The value of a JavaScript expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) {
      throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    }
    return result.value;
  }

  // Waits until `expression` is truthy in the page; its value, or an error after `seconds`.
  async waitFor(expression, seconds, what = expression) {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      let value = null;
      try {
        value = await this.evaluate(expression);
      } catch {}
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // A PNG of what the page shows.
  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  // A key as a player presses it: "ArrowUp", "Enter", "p", …
  async key(type, key) {
    const codes = {
      ArrowUp: ['ArrowUp', 38], ArrowDown: ['ArrowDown', 40], ArrowLeft: ['ArrowLeft', 37],
      ArrowRight: ['ArrowRight', 39], Enter: ['Enter', 13], Escape: ['Escape', 27],
    };
    const [code, keyCode] = codes[key] || [`Key${key.toUpperCase()}`, key.toUpperCase().charCodeAt(0)];
    await this.send('Input.dispatchKeyEvent', {
      type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
    });
  }

  async tap(key) {
    await this.key('keyDown', key);
    await new Promise((r) => setTimeout(r, 120));
    await this.key('keyUp', key);
  }
}
