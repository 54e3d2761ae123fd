// Drives the built page in the three browser engines Debian gives us, as a
// person would: controls found by their accessible names, keys pressed,
// files chosen and saved, the result copied. Each engine family has one
// session class with the same methods, which the tests use:
//   Chromium and Firefox ESR through puppeteer-core (Chromium over the
//   DevTools protocol, Firefox over WebDriver BiDi);
//   WebKitGTK through selenium-webdriver and WebKitWebDriver, which drives
//   the MiniBrowser that comes with the engine, under an Xvfb of its own.
// Where an engine's driver cannot do a step, the session does it another way
// and says so at that method. Shared by the tests and the measurements.
import {spawn, spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import puppeteer, {CDPSessionEvent} from 'puppeteer-core';
import {Builder, By, Key} from 'selenium-webdriver';

export const kEngines = ['chromium', 'firefox', 'webkit'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `check` gives something other than undefined/false.
async function poll(check, what, timeout = 60000, every = 50) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`waited ${timeout / 1000} s for ${what}`);
    await sleep(every);
  }
}

// Saves land in a folder of their own in Firefox and WebKit; the file is
// complete when no partial file is left beside it and its size holds still.
// It is read and removed, so that the next save of the same name is written
// (both engines would otherwise keep the first or rename the second).
async function takeSaved(folder) {
  const partial = (name) => /\.(part|download|crdownload)$/.test(name) || name.startsWith('.');
  const files = () => readdirSync(folder, {withFileTypes: true}).filter((entry) => entry.isFile()).map((e) => e.name);
  let last = -1;
  const name = await poll(() => {
    const names = files();
    const done = names.filter((n) => !partial(n));
    if (done.length === 0 || names.some((n) => /\.(part|download|crdownload)$/.test(n))) return undefined;
    if (done.length > 1) throw new Error(`the save left ${done.length} files: ${done.join(', ')}`);
    const size = statSync(join(folder, done[0])).size;
    const steady = size === last;
    last = size;
    return steady ? done[0] : undefined;
  }, 'the saved file', 120000, 150);
  const bytes = readFileSync(join(folder, name));
  rmSync(join(folder, name));
  return {name, bytes};
}

// ---- what every session does the same way, over its engine's primitives ---

class Session {
  constructor(engine) {
    this.engine = engine;
    this.scratch = engine.scratch;
  }

  // A control by its role and accessible name, as a screen reader finds it
  // (found afresh each time: a page reloaded by a change of viewport has
  // new elements).
  control(name, role) { return this.find(name, role); }
  box(name) { return this.control(name, 'textbox'); }
  button(name) { return this.control(name, 'button'); }

  async value(name) { return this.evaluate((box) => box.value, await this.box(name)); }
  status() { return this.evaluate(() => document.getElementById('status').textContent); }
  disabled(name) { return this.button(name).then((button) => this.evaluate((b) => b.disabled, button)); }

  // Replaces a box's text as if it were typed (the text may hold
  // characters no keyboard has, such as an unpaired surrogate; WebKit's
  // driver also drops every character beyond the BMP from typed keys).
  async setText(name, text) {
    await this.evaluate((box, text) => {
      box.value = text;
      box.dispatchEvent(new Event('input', {bubbles: true}));
    }, await this.box(name), text);
  }

  runs() { return this.evaluate(() => Number(document.documentElement.dataset.runs || 0)); }

  // Waits until the click or key that was just given has done its work.
  finished(before) {
    return this.waitFor((n) => Number(document.documentElement.dataset.runs || 0) > n, [before], 120000);
  }

  async press(name) {
    const before = await this.runs();
    await this.click(name);
    await this.finished(before);
  }

  // Ctrl and a letter, then waits for the run it starts.
  async chord(letter) {
    const before = await this.runs();
    await this.keys.chord(letter);
    await this.finished(before);
  }

  async openFile(path) {
    await this.chooseFile(path);
    await this.waitFor(() => !document.getElementById('file-line').hidden && document.getElementById('input').readOnly);
  }

  // Presses 保存结果… and gives the name and bytes of the file the browser saved.
  async save() {
    if (await this.disabled('保存结果…')) {
      throw new Error(`保存结果… is disabled: the result box says ${JSON.stringify(await this.value('结果：'))}`);
    }
    return this.saveByClick(() => this.click('保存结果…'));
  }

  // Presses 复制结果 and gives the status it ends with and what the
  // clipboard then holds (null when it holds no text), unless told not to
  // read the clipboard back.
  async copy({readBack = true} = {}) {
    await this.evaluate(() => { document.getElementById('status').textContent = ''; });
    await this.click('复制结果');
    const status = await this.waitFor(() => document.getElementById('status').textContent || undefined);
    return readBack ? {status, copied: await this.clipboard()} : {status};
  }

  // The page's breaches of its Content-Security-Policy, as its document saw them.
  violations() { return this.evaluate(() => window.__violations || ['the watch for breaches was not installed']); }
}

// ---- Chromium and Firefox through puppeteer-core --------------------------

class PuppeteerEngine {
  static async start(name, scratch) {
    const engine = new PuppeteerEngine(name, scratch);
    if (name === 'chromium') {
      engine.browser = await launch(scratch);
    } else {
      // Firefox ESR over WebDriver BiDi (puppeteer downloads no browser of
      // its own: PUPPETEER_SKIP_DOWNLOAD). Saves go to a folder of the
      // test's without asking; the clipboard can be read back by the page.
      engine.downloads = mkdtempSync(join(scratch, 'firefox-saved-'));
      engine.browser = await puppeteer.launch({
        browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true,
        extraPrefsFirefox: {
          'browser.download.dir': engine.downloads,
          'browser.download.folderList': 2,
          'browser.download.useDownloadDir': true,
          'browser.download.always_ask_before_handling_new_types': false,
          'browser.download.start_downloads_in_tmp_dir': false,
          'browser.download.alwaysOpenPanel': false,
          'browser.helperApps.neverAsk.saveToDisk': 'text/plain,application/octet-stream',
          'dom.events.testing.asyncClipboard': true,
        },
      });
    }
    return engine;
  }

  constructor(name, scratch) {
    this.name = name;
    this.scratch = scratch;
  }

  // Chromium and Firefox are driven on the page itself.
  pageFolder(folder) { return folder; }

  open(url) { return PageSession.openIn(this, url); }

  async close() { await this.browser.close(); }
}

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

// One open page in Chromium or Firefox, with every request it makes (its
// worker's too) and every console error, page error and breach of its
// Content-Security-Policy noted.
export class PageSession extends Session {
  // For the measurements: a page in a Chromium started by launch().
  static open(browser, url, scratch) { return PageSession.openIn({name: 'chromium', browser, scratch}, url); }

  static async openIn(engine, url) {
    const session = new PageSession(engine);
    await session.load(url);
    return session;
  }

  constructor(engine) {
    super(engine);
    this.browser = engine.browser;
    this.requests = [];
    this.errors = [];
    const keyboard = () => this.page.keyboard;
    this.keys = {
      type: (text) => keyboard().type(text),
      press: (key) => keyboard().press(key),
      chord: async (letter) => {
        await keyboard().down('Control');
        await keyboard().press(`Key${letter.toUpperCase()}`);
        await keyboard().up('Control');
      },
    };
  }

  async load(url) {
    this.page = await this.browser.newPage();
    await this.page.setViewport({width: 720, height: 640});
    this.page.on('request', (request) => this.requests.push(request.url()));
    this.page.on('pageerror', (error) => this.errors.push(String(error)));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push(message.text());
    });
    if (this.engine.name === 'chromium') {
      await this.watchWorkers();
    } else {
      // Firefox: WebDriver BiDi's log entries cover the page and its
      // worker (a worker's error comes as the page's 'pageerror' or
      // 'console'), so nothing more is needed.
    }
    await this.page.evaluateOnNewDocument(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation',
                                (event) => window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    const started = Date.now();
    await this.page.goto(url);
    await this.page.waitForFunction(() => document.documentElement.dataset.ready === '1', {timeout: 30000});
    this.readyMs = Date.now() - started;
  }

  // Chromium tells of a worker's console messages and errors only to a
  // DevTools session attached to the worker itself (page.on('console')
  // misses them): every worker is attached as it starts, held until its
  // logs are on, then let go.
  async watchWorkers() {
    const cdp = await this.page.createCDPSession();
    cdp.on(CDPSessionEvent.SessionAttached, async (worker) => {
      worker.on('Runtime.consoleAPICalled', (event) => {
        if (event.type === 'error') {
          this.errors.push('worker: ' + event.args.map((arg) => arg.value ?? arg.description).join(' '));
        }
      });
      worker.on('Runtime.exceptionThrown',
                (event) => this.errors.push('worker: ' + (event.exceptionDetails.exception?.description ??
                                                          event.exceptionDetails.text)));
      worker.on('Log.entryAdded', (event) => {
        if (event.entry.level === 'error') this.errors.push('worker: ' + event.entry.text);
      });
      try {
        await Promise.all([worker.send('Runtime.enable'), worker.send('Log.enable')]);
        await worker.send('Runtime.runIfWaitingForDebugger');
      } catch {
        // A worker that ended before it was watched (the page replaces a
        // failed one) has nothing more to tell.
      }
    });
    await cdp.send('Target.setAutoAttach', {autoAttach: true, waitForDebuggerOnStart: true, flatten: true});
    this.cdp = cdp;
  }

  async close() { await this.page.close(); }

  async consoleErrors() { return this.errors; }
  async forgetErrors() {
    this.errors.length = 0;
    await this.evaluate(() => { window.__violations.length = 0; });
  }
  async pageRequests() { return this.requests; }

  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }

  async waitFor(fn, args = [], timeout = 30000) {
    const handle = await this.page.waitForFunction(fn, {timeout, polling: 50}, ...args);
    const value = await handle.jsonValue();
    await handle.dispose();
    return value;
  }

  async find(name, role) {
    const handle = await this.page.$(`::-p-aria([name="${name}"][role="${role}"])`);
    if (!handle) throw new Error(`no ${role} named ${name}`);
    return handle;
  }

  async click(name) { await (await this.button(name)).click(); }

  element(css) { return this.page.$(css); }

  // The file is given to the chooser that 打开文件… opens.
  async chooseFile(path) {
    const [chooser] = await Promise.all([this.page.waitForFileChooser(), this.click('打开文件…')]);
    await chooser.accept([path]);
  }

  // Chromium saves through the DevTools protocol into a fresh folder each
  // time; Firefox into the folder its preferences name.
  async saveByClick(click) {
    if (this.engine.name !== 'chromium') {
      await click();
      return takeSaved(this.engine.downloads);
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
    await click();
    await done;
    await cdp.detach();
    const names = readdirSync(folder);
    if (names.length !== 1) throw new Error(`the save left ${names.length} files`);
    const bytes = readFileSync(join(folder, names[0]));
    rmSync(folder, {recursive: true});
    return {name: names[0], bytes};
  }

  // What the clipboard holds, read back by the page: Chromium once it is
  // granted the clipboard, Firefox with its testing preference that lets a
  // page read the clipboard without a paste prompt.
  async clipboard() {
    if (this.engine.name === 'chromium') {
      const origin = new URL(this.page.url()).origin;
      // Every permission not named is refused from then on: the writes
      // the page makes (a ClipboardItem needs the sanitized one) stay allowed.
      await this.browser.defaultBrowserContext().overridePermissions(
          origin === 'null' ? this.page.url() : origin,
          ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    }
    return this.page.evaluate(() => navigator.clipboard.readText());
  }
}

// ---- WebKitGTK through selenium-webdriver ---------------------------------

const kMiniBrowser = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const kWebKitDriver = process.env.WEBKITWEBDRIVER || '/usr/bin/WebKitWebDriver';

// WebKit's driver reports neither console messages nor requests. The
// WebKit session therefore loads a copy of the page with a watch put in
// before the page's own script (its hash added to the page's policy) and at
// the head of the worker's source: console.error, uncaught errors and
// rejections, breaches of the policy and the resources fetched, in the page
// and in its worker, the worker's reports passed to the page in messages
// that the page's own handler never sees. The engine's own messages (a
// request refused by the policy inside the worker) reach no script, so in
// WebKit they are seen only as the request that failed.
const kPageWatch = `(() => {
  const errors = window.__errors = [], requests = window.__requests = [], violations = window.__violations = [];
  const text = (values) => Array.from(values, (value) => value instanceof Error ? String(value) : typeof value === 'string' ? value : JSON.stringify(value)).join(' ');
  const consoleError = console.error.bind(console);
  console.error = (...values) => { errors.push(text(values)); consoleError(...values); };
  addEventListener('error', (event) => errors.push('page error: ' + event.message));
  addEventListener('unhandledrejection', (event) => errors.push('unhandled rejection: ' + text([event.reason])));
  document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective + ' ' + event.blockedURI));
  requests.push(location.href);
  new PerformanceObserver((list) => { for (const entry of list.getEntries()) requests.push(entry.name); }).observe({type: 'resource', buffered: true});
  const NativeWorker = window.Worker;
  window.Worker = function Worker(url, options) {
    requests.push(String(url));
    const worker = new NativeWorker(url, options);
    worker.addEventListener('message', (event) => {
      const report = event.data && event.data.__watch;
      if (!report) return;
      event.stopImmediatePropagation();
      if (report.error) errors.push('worker: ' + report.error);
      if (report.request) requests.push(report.request);
    });
    // An error the page's own handler takes care of is no console error.
    worker.addEventListener('error', (event) => setTimeout(() => {
      if (!event.defaultPrevented) errors.push('worker error: ' + event.message);
    }));
    return worker;
  };
  window.Worker.prototype = NativeWorker.prototype;
})();`;
export const kWorkerWatch = `(() => {
  const report = (what) => postMessage({__watch: what});
  const text = (values) => Array.from(values, (value) => value instanceof Error ? String(value) : typeof value === 'string' ? value : JSON.stringify(value)).join(' ');
  const consoleError = console.error.bind(console);
  console.error = (...values) => { report({error: text(values)}); consoleError(...values); };
  addEventListener('unhandledrejection', (event) => report({error: 'unhandled rejection: ' + text([event.reason])}));
  addEventListener('securitypolicyviolation', (event) => report({error: 'policy: ' + event.violatedDirective + ' ' + event.blockedURI}));
  new PerformanceObserver((list) => { for (const entry of list.getEntries()) report({request: entry.name}); }).observe({type: 'resource', buffered: true});
})();
`;

export function watchedPage(html) {
  const hash = `'sha256-${createHash('sha256').update(kPageWatch, 'utf8').digest('base64')}'`;
  let watched = html.replace(/(http-equiv="Content-Security-Policy" content="[^"]*script-src )/, `$1${hash} `);
  if (watched === html) throw new Error('the page has no script-src in its policy');
  watched = watched.replace(/(<meta http-equiv="Content-Security-Policy"[^>]*>)/, `$1\n<script>${kPageWatch}</script>`);
  const withWorker = watched.replace('id="worker-source">', `id="worker-source">${kWorkerWatch}`);
  if (withWorker === watched) throw new Error('the page has no worker source');
  return withWorker;
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server of its own for the MiniBrowser (it has no headless mode):
// Xvfb picks a free display and writes its number to the pipe it is given.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let said = '', complaint = '';
  xvfb.stderr.on('data', (data) => { complaint += data; });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) resolve(`:${said.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${complaint}`)));
  });
  return {display, stop: () => xvfb.kill()};
}

class WebKitEngine {
  static async start(scratch) {
    const engine = new WebKitEngine(scratch);
    engine.x = await startXvfb();
    // A scratch home: the browser keeps its caches there and saves files
    // into it. NO_AT_BRIDGE: no accessibility bus to look for.
    engine.home = mkdtempSync(join(scratch, 'webkit-home-'));
    engine.env = {...process.env, HOME: engine.home, NO_AT_BRIDGE: '1', DISPLAY: engine.x.display};
    const port = await freePort();
    engine.driverProcess = spawn(kWebKitDriver, [`--port=${port}`, '--host=127.0.0.1'],
                                 {env: engine.env, stdio: ['ignore', 'ignore', 'inherit']});
    const url = `http://127.0.0.1:${port}`;
    await poll(() => fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver', 20000, 100);
    // usingServer: selenium talks to this driver and never looks for one to download.
    engine.driver = await new Builder().usingServer(url).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {binary: kMiniBrowser, args: ['--automation']},
    }).build();
    await engine.driver.manage().setTimeouts({script: 180000, pageLoad: 60000});
    await engine.driver.manage().window().setRect({width: 720, height: 640});
    return engine;
  }

  constructor(scratch) {
    this.name = 'webkit';
    this.scratch = scratch;
  }

  // The page's copy with the watch in it, in a folder of its own (served
  // by the static server and opened from file:// in WebKit).
  pageFolder(folder) {
    const copy = join(this.scratch, 'webkit-page');
    rmSync(copy, {recursive: true, force: true});
    mkdirSync(copy);
    for (const name of readdirSync(folder)) {
      const content = readFileSync(join(folder, name));
      writeFileSync(join(copy, name), name === 'index.html' ? watchedPage(content.toString('utf8')) : content);
    }
    return copy;
  }

  // One window, one page at a time: each session loads its page afresh.
  async open(url) {
    const session = new WebKitSession(this);
    await session.load(url);
    return session;
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      this.driverProcess.kill();
      this.x.stop();
    }
  }
}

class WebKitSession extends Session {
  constructor(engine) {
    super(engine);
    this.driver = engine.driver;
    const actions = () => this.driver.actions();
    const keyOf = {Tab: Key.TAB, Enter: Key.ENTER};
    this.keys = {
      type: (text) => actions().sendKeys(text).perform(),
      press: (key) => actions().sendKeys(keyOf[key] ?? key).perform(),
      chord: (letter) => actions().keyDown(Key.CONTROL).sendKeys(letter.toLowerCase()).keyUp(Key.CONTROL).perform(),
    };
  }

  async load(url) {
    this.controls = new Map();
    // A blank page between tests, so that no state of the last one stays.
    await this.driver.get('about:blank');
    const started = Date.now();
    await this.driver.get(url);
    await this.waitFor(() => document.documentElement.dataset.ready === '1');
    this.readyMs = Date.now() - started;
  }

  async close() { await this.driver.get('about:blank'); }

  consoleErrors() { return this.evaluate(() => window.__errors || ['the watch for errors was not installed']); }
  forgetErrors() { return this.evaluate(() => { window.__errors.length = 0; window.__violations.length = 0; }); }
  pageRequests() { return this.evaluate(() => window.__requests); }

  // Runs a function in the page (arguments may be elements). The script is
  // the driver's own, so the page's policy that forbids eval is not in its way.
  async evaluate(fn, ...args) {
    const answer = await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn.toString()}).apply(null, args))
        .then((value) => done({value: value === undefined ? null : value}),
              (error) => done({error: String(error && error.stack || error)}));`, ...args);
    if (answer.error) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  }

  waitFor(fn, args = [], timeout = 30000) {
    return poll(() => this.evaluate(fn, ...args).then((value) => (value ? value : undefined)),
                `the page: ${fn.toString().slice(0, 120)}`, timeout);
  }

  // Each lookup asks the driver about every control, so a control found
  // is kept until the next page is loaded.
  async control(name, role) {
    const key = `${role} ${name}`;
    if (!this.controls.has(key)) this.controls.set(key, await this.find(name, role));
    return this.controls.get(key);
  }

  // Controls by WebDriver's computed label and role, the engine's own
  // accessible name and role.
  async find(name, role) {
    for (const element of await this.driver.findElements(By.css('button, textarea, input, select, [role]'))) {
      if (await element.getAccessibleName() === name && await element.getAriaRole() === role) return element;
    }
    throw new Error(`no ${role} named ${name}`);
  }

  async click(name) { await (await this.button(name)).click(); }

  element(css) { return this.driver.findElement(By.css(css)); }

  // WebKit's driver answers no file chooser, so 打开文件… is not pressed:
  // the input is emptied as the button empties it (else the same file
  // again would change nothing) and the file goes into it with sendKeys,
  // which fires the change event the chooser fires.
  async chooseFile(path) {
    await this.evaluate(() => { document.getElementById('chooser').value = ''; });
    await this.driver.findElement(By.id('chooser')).sendKeys(path);
  }

  // The MiniBrowser saves into its home folder without asking.
  async saveByClick(click) {
    await click();
    return takeSaved(this.engine.home);
  }

  // The X clipboard that the MiniBrowser wrote, read with xclip.
  async clipboard() {
    const read = spawnSync('xclip', ['-o', '-selection', 'clipboard', '-target', 'UTF8_STRING'],
                           {env: this.engine.env, timeout: 10000, maxBuffer: 1 << 30});
    return read.status === 0 ? read.stdout.toString('utf8') : null;
  }
}

export async function startEngine(name, scratch) {
  if (name === 'webkit') return WebKitEngine.start(scratch);
  if (name === 'chromium' || name === 'firefox') return PuppeteerEngine.start(name, scratch);
  throw new Error(`no engine ${name} (there are ${kEngines.join(', ')})`);
}

// A static server on 127.0.0.1 that serves a page's folder (which may
// change between engines) under /page/ and notes every path asked for,
// inside the folder or not.
export async function serve(folder) {
  const asked = [];
  const served = {folder};
  const server = createServer((request, response) => {
    asked.push(request.url);
    const path = request.url.split('?')[0];
    const name = path === '/page/' ? 'index.html' : path.startsWith('/page/') ? path.slice(6) : null;
    const file = name && !name.includes('..') ? join(served.folder, name) : null;
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    // Browsers register a service worker only when it comes as JavaScript.
    const types = {html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8',
                   webmanifest: 'application/manifest+json'};
    const type = types[name.split('.').pop()] || 'application/octet-stream';
    response.writeHead(200, {'Content-Type': type});
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return Object.assign(served, {
    url: `http://127.0.0.1:${server.address().port}/page/`, asked,
    close: () => new Promise((resolve) => server.close(resolve)),
  });
}

// qorvane-cli as a user runs it, with the password in its environment.
export function cli(program, args, input, password) {
  const run = spawnSync(program, args, {input, env: {...process.env, QORVANE_PASSWORD: password},
                                        maxBuffer: 1 << 30});
  if (run.error) throw run.error;
  return {status: run.status, stdout: run.stdout, stderr: run.stderr.toString()};
}

export function scratchFolder() { return mkdtempSync(join(tmpdir(), 'qorvane-page-')); }
