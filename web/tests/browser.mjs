// Drives the built page in Debian's headless Chromium, as a person would:
// controls found by their accessible names, keys pressed, files chosen and
// saved. Shared by the tests and the measurements.
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import puppeteer from 'puppeteer-core';

export const kDecryptFailed = '解密失败，请确认密匙是否正确';

// Chromium with no network of its own: no background requests, no updates,
// a fresh profile, shared memory in /tmp (a container's /dev/shm may be
// small). As root it runs only without its sandbox.
export async function launch(scratch) {
  const profile = mkdtempSync(join(scratch, 'profile-'));
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--no-default-browser-check', '--disable-dev-shm-usage', '--disable-quic',
                `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args});
}

// A static server on 127.0.0.1 that serves the page's folder under /page/
// and notes every path asked for, inside the folder or not.
export async function serve(folder) {
  const asked = [];
  const server = createServer((request, response) => {
    asked.push(request.url);
    const path = request.url.split('?')[0];
    const name = path === '/page/' ? 'index.html' : path.startsWith('/page/') ? path.slice(6) : null;
    const file = name && !name.includes('..') ? join(folder, name) : null;
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const types = {html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8',
                   webmanifest: 'application/manifest+json'};
    const type = types[name.split('.').pop()] || 'application/octet-stream';
    response.writeHead(200, {'Content-Type': type});
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/page/`, asked,
          close: () => new Promise((resolve) => server.close(resolve))};
}

// One open page, with every request it makes (its worker's too) and every
// breach of its Content-Security-Policy noted.
export class PageSession {
  static async open(browser, url, scratch) {
    const session = new PageSession(browser, scratch);
    await session.load(url);
    return session;
  }

  constructor(browser, scratch) {
    this.browser = browser;
    this.scratch = scratch;
    this.requests = [];
    this.errors = [];
  }

  async load(url) {
    this.page = await this.browser.newPage();
    await this.page.setViewport({width: 720, height: 640});
    this.page.on('request', (request) => this.requests.push(request.url()));
    this.page.on('pageerror', (error) => this.errors.push(String(error)));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push(message.text());
    });
    this.page.on('workercreated', (worker) => {
      worker.on('console', (message) => {
        if (message.type() === 'error') this.errors.push('worker: ' + message.text());
      });
    });
    await this.page.evaluateOnNewDocument(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation',
                                (event) => window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    const started = Date.now();
    await this.page.goto(url);
    await this.page.waitForFunction(() => document.documentElement.dataset.ready === '1', {timeout: 20000});
    this.readyMs = Date.now() - started;
  }

  async close() { await this.page.close(); }

  async violations() { return this.page.evaluate(() => window.__violations); }

  // A control by its role and accessible name, as a screen reader finds it.
  async control(name, role) {
    const handle = await this.page.$(`::-p-aria([name="${name}"][role="${role}"])`);
    if (!handle) throw new Error(`no ${role} named ${name}`);
    return handle;
  }
  box(name) { return this.control(name, 'textbox'); }
  button(name) { return this.control(name, 'button'); }

  async value(name) { return (await this.box(name)).evaluate((box) => box.value); }

  // Replaces a box's text as if it were typed (the text may hold
  // characters no keyboard has, such as an unpaired surrogate).
  async setText(name, text) {
    await (await this.box(name)).evaluate((box, text) => {
      box.value = text;
      box.dispatchEvent(new Event('input', {bubbles: true}));
    }, text);
  }

  runs() { return this.page.evaluate(() => Number(document.documentElement.dataset.runs || 0)); }

  // Waits until the click or key that was just given has done its work.
  async finished(before) {
    await this.page.waitForFunction((n) => Number(document.documentElement.dataset.runs || 0) > n,
                                    {timeout: 120000, polling: 'mutation'}, before);
  }

  async press(name) {
    const before = await this.runs();
    await (await this.button(name)).click();
    await this.finished(before);
  }

  // A button that starts no encryption or decryption (移除文件).
  async click(name) { await (await this.button(name)).click(); }

  async chord(key) {
    const before = await this.runs();
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press(key);
    await this.page.keyboard.up('Control');
    await this.finished(before);
  }

  async openFile(path) {
    const [chooser] = await Promise.all([this.page.waitForFileChooser(), (await this.button('打开文件…')).click()]);
    await chooser.accept([path]);
    await this.page.waitForFunction(() => !document.getElementById('file-line').hidden &&
                                          document.getElementById('input').readOnly, {polling: 'mutation'});
  }

  // Presses 保存结果… and gives the bytes of the file the browser saved.
  async save() {
    const save = await this.button('保存结果…');
    if (await save.evaluate((b) => b.disabled)) {
      throw new Error(`保存结果… is disabled: the result box says ${JSON.stringify(await this.value('结果：'))}`);
    }
    const folder = mkdtempSync(join(this.scratch, 'saved-'));
    const cdp = await this.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder, eventsEnabled: true});
    const done = new Promise((resolve, reject) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await save.click();
    await done;
    await cdp.detach();
    const names = readdirSync(folder);
    if (names.length !== 1) throw new Error(`the save left ${names.length} files`);
    const bytes = readFileSync(join(folder, names[0]));
    rmSync(folder, {recursive: true});
    return {name: names[0], bytes};
  }
}

// qorvane-cli as a user runs it, with the password in its environment.
export function cli(program, args, input, password) {
  const run = spawnSync(program, args, {input, env: {...process.env, QORVANE_PASSWORD: password},
                                        maxBuffer: 1 << 30});
  if (run.error) throw run.error;
  return {status: run.status, stdout: run.stdout, stderr: run.stderr.toString()};
}

export function scratchFolder() { return mkdtempSync(join(tmpdir(), 'qorvane-page-')); }
