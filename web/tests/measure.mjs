// Measures the page against qorvane-cli on one large text file, side by
// side in one run: encryption (打开文件…, 加密, 保存结果…) and decryption of
// the token back, each checked byte for byte, in alternating rounds whose
// medians are reported, with the browser's memory: its baseline before the
// file is chosen, its peak during each way (sampled) and the rise between,
// also as a multiple of the file. Memory is the proportional set size (Pss
// of /proc/PID/smaps_rollup) summed over the browser's process tree: a page
// shared by n processes counts 1/n in each, so shared libraries and shared
// memory count once, where the resident sizes would count them once per
// process. Also the time until the page is ready. Speed is measured here,
// never asserted in a test.
//   node measure.mjs [--engine=chromium|firefox] PAGE_FOLDER QORVANE_CLI [MEBIBYTES [ROUNDS]]
// Firefox is Debian's firefox-esr (FIREFOX names another), driven through
// WebDriver BiDi; Chromium is Debian's chromium (CHROMIUM names another).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import puppeteer from 'puppeteer-core';

import {launch, scratchFolder} from './browser.mjs';

const options = process.argv.slice(2).filter((a) => a.startsWith('--'));
const [folderArgument, cliArgument, mebibytes = '16', rounds = '5'] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const engine = (options.find((o) => o.startsWith('--engine=')) || '--engine=chromium').slice(9);
if (!folderArgument || !cliArgument || !['chromium', 'firefox'].includes(engine)) {
  console.error('usage: node measure.mjs [--engine=chromium|firefox] PAGE_FOLDER QORVANE_CLI [MEBIBYTES [ROUNDS]]');
  process.exit(2);
}
const folder = resolve(folderArgument);
const qorvaneCli = resolve(cliArgument);
const scratch = scratchFolder();

// A text of Chinese, ASCII and line breaks of exactly the size asked for:
// whole lines, then ASCII to fill (a cut inside a character would make it
// no UTF-8 text, which qorvane-cli refuses).
const line = Buffer.from('第一行：中文与 ASCII mixed, 数字 0123456789 and an emoji 😀\r\nsecond line\n');
const size = Number(mebibytes) * 1024 * 1024;
const lines = Math.floor(size / line.length);
const text = Buffer.concat([...Array(lines).fill(line), Buffer.alloc(size - lines * line.length, 'x')]);
const plain = join(scratch, 'text.txt');
writeFileSync(plain, text);

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
function timeCli(args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(qorvaneCli, args, {env: {...process.env, QORVANE_PASSWORD: 'measure'}});
  const took = seconds(start);
  assert.equal(run.status, 0, run.stderr.toString());
  return took;
}
const cliToken = join(scratch, 'cli.token.txt');
const cliText = join(scratch, 'cli.txt');

// Where the browser saves: a folder of its own, emptied after each save.
const downloads = mkdtempSync(join(scratch, 'downloads-'));
let browser;
if (engine === 'chromium') {
  browser = await launch(scratch);
} else {
  browser = await puppeteer.launch({
    browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true,
    extraPrefsFirefox: {
      'browser.download.folderList': 2, 'browser.download.dir': downloads, 'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false, 'browser.download.alwaysOpenPanel': false,
      'browser.download.start_downloads_in_tmp_dir': false, 'browser.helperApps.neverAsk.saveToDisk': 'text/plain',
    },
  });
}
if (engine === 'chromium') {
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
}

// The proportional set size of the browser and every process under it, in
// bytes: the Pss line of each one's smaps_rollup (in kB).
const root = browser.process().pid;
function browserTree() {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // A process that ended meanwhile.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) tree.push(...(children.get(tree[i]) || []));
  return tree;
}
function pss(pid) {
  try {
    const kilobytes = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB$/m);
    return kilobytes ? Number(kilobytes[1]) * 1024 : 0;
  } catch {
    return 0;  // A process that ended meanwhile.
  }
}
// A process's kind: Chromium's --type= (the browser itself has none), or
// Firefox's -contentproc kind (its last argument), or the program's name.
function kind(pid) {
  try {
    // Chromium rewrites its processes' titles into one line of words.
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).filter(Boolean);
    const type = args.find((a) => a.startsWith('--type='));
    if (type) return type.slice(7) + (args.some((a) => a === '--utility-sub-type=network.mojom.NetworkService') ? ' (network)' : '');
    if (args.includes('-contentproc')) return `content ${args.at(-1)}`;
    return pid === root ? 'browser' : args[0].split('/').at(-1);
  } catch {
    return 'gone';
  }
}
// The tree is walked afresh at each sample: a way may start a process.
// The sum, and the share of each kind of process when asked for.
function browserMemory(byKind) {
  let sum = 0;
  for (const pid of browserTree()) {
    const bytes = pss(pid);
    sum += bytes;
    if (byKind) byKind.set(kind(pid), (byKind.get(kind(pid)) || 0) + bytes);
  }
  return sum;
}
assert.ok(browserMemory() > 0, `no Pss readable for the browser's process ${root}`);
let peak = 0;
let peakKinds = new Map();
const sampler = setInterval(() => {
  const kinds = new Map();
  const now = browserMemory(kinds);
  if (now > peak) [peak, peakKinds] = [now, kinds];
}, 100);

const page = await browser.newPage();
await page.setViewport({width: 720, height: 640});
const loadStart = process.hrtime.bigint();
await page.goto(pathToFileURL(join(folder, 'index.html')).href);
await page.waitForFunction(() => document.documentElement.dataset.ready === '1', {timeout: 60000});
const loadMs = Math.round(seconds(loadStart) * 1000);
const readyMs = await page.evaluate(() => Number(document.documentElement.dataset.readyMs));
const core = await page.evaluate(() => document.documentElement.dataset.core);
await page.$eval('#password', (box) => { box.value = 'measure'; });
const workerSeconds = async () =>
  Number((await page.$eval('#status', (s) => s.textContent)).match(/([\d.]+) 秒/)[1]);

// The saved file, once the browser has written all of it.
async function saved(expected) {
  for (const start = Date.now(); Date.now() - start < 300000;) {
    for (const name of readdirSync(downloads)) {
      if (/\.(part|crdownload)$/.test(name)) continue;
      const path = join(downloads, name);
      if (existsSync(path) && statSync(path).size === expected) return path;
    }
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error(`no saved file of ${expected} bytes in ${downloads}: ${readdirSync(downloads).join(', ')}`);
}

// One file through the page: 打开文件… (the file given to its chooser),
// the button, 保存结果…, each phase timed on its own too.
async function through(path, button, expected) {
  const chooser = await page.$('#chooser');
  const run = await page.$(`#${button}`);
  const save = await page.$('#save');
  const runs = await page.evaluate(() => Number(document.documentElement.dataset.runs || 0));
  const phases = {};
  peakKinds = new Map();
  peak = browserMemory(peakKinds);
  const before = peak;
  const start = process.hrtime.bigint();
  await chooser.uploadFile(path);
  await page.waitForFunction(() => document.getElementById('input').readOnly, {polling: 'mutation'});
  phases.open = seconds(start);
  await run.evaluate((b) => b.click());
  await page.waitForFunction((n) => Number(document.documentElement.dataset.runs) > n, {polling: 'mutation', timeout: 0},
                             runs);
  phases.run = seconds(start) - phases.open;
  const worker = await workerSeconds();
  const spent = await page.evaluate(() => JSON.parse(document.documentElement.dataset.spent || '{}'));
  await save.evaluate((b) => b.click());
  const file = await saved(expected);
  const total = seconds(start);
  phases.save = total - phases.open - phases.run;
  const bytes = readFileSync(file);
  rmSync(file);
  await page.$eval('#file-clear', (b) => b.click());
  return {total, worker, spent, phases, bytes, before, peak: Math.max(peak, browserMemory()), kinds: peakKinds, input: statSync(path).size};
}

// The browser with the page ready, before any file is chosen.
const idleKinds = new Map();
const idle = browserMemory(idleKinds);
const tokenFile = join(scratch, 'page.token.txt');
const runs = {encrypt: [], decrypt: []};
for (let round = 0; round < Number(rounds); ++round) {
  const cliEncrypt = timeCli(['encrypt', plain, '-o', cliToken]);
  // The page's token has the length of qorvane-cli's, without its line break.
  const encrypted = await through(plain, 'encrypt', readFileSync(cliToken).toString().trimEnd().length);
  writeFileSync(tokenFile, encrypted.bytes);
  const cliDecrypt = timeCli(['decrypt', tokenFile, '-o', cliText]);
  assert.deepEqual(readFileSync(cliText), text);
  const decrypted = await through(tokenFile, 'decrypt', text.length);
  assert.deepEqual(decrypted.bytes, text);
  runs.encrypt.push({cli: cliEncrypt, ...encrypted});
  runs.decrypt.push({cli: cliDecrypt, ...decrypted});
}
clearInterval(sampler);
await page.close();
await browser.close();
rmSync(scratch, {recursive: true, force: true});

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const f = (s) => s.toFixed(3).padStart(7);
const mib = (bytes) => `${(bytes / 1048576).toFixed(0)} MiB`;
console.log(`${engine}, ${core} core: ${mebibytes} MiB text file; the page from file:// ready after ${readyMs} ms ` +
            `by its own clock, ${loadMs} ms from the start of its loading to its worker's word`);
const shares = (kinds) => [...kinds].sort((a, b) => b[1] - a[1]).map(([k, b]) => `${k} ${mib(b)}`).join(', ');
console.log(`the browser's memory (Pss) with the page ready: ${mib(idle)} (${shares(idleKinds)})`);
console.log(`medians of ${rounds} alternating rounds:`);
console.log('          qorvane-cli     page  page / cli   (open, button, save; the worker within the button)');
for (const name of ['encrypt', 'decrypt']) {
  const all = runs[name];
  const of = (pick) => median(all.map(pick));
  const [cli, total] = [of((r) => r.cli), of((r) => r.total)];
  console.log(`${name}   ${f(cli)} s ${f(total)} s ${(total / cli).toFixed(1).padStart(8)}x   ` +
              `(${f(of((r) => r.phases.open))}, ${f(of((r) => r.phases.run))}, ${f(of((r) => r.phases.save))}; ` +
              `${f(of((r) => r.worker))})`);
  console.log(`          each round, page / cli: ${all.map((r) => (r.total / r.cli).toFixed(1)).join(' ')}`);
  const spent = (what) => of((r) => (r.spent[what] || 0) / 1000);
  console.log(`          in the worker: ${f(spent('reading'))} s waiting for the page's reads, ${f(spent('core'))} s ` +
              `in the core (copies in included), ${f(spent('out'))} s copying results out`);
  const [before, peakPss, rise] = [of((r) => r.before), of((r) => r.peak), of((r) => r.peak - idle)];
  const input = all[0].input;
  const ofInput = input === text.length ? '' : `, ${(rise / input).toFixed(2)}x its ${mib(input)} input file`;
  console.log(`          the browser's memory (Pss): ${mib(idle)} with the page ready before any file is chosen ` +
              `(${mib(before)} as this way's file is chosen), at most ${mib(peakPss)}: a rise of ${mib(rise)} over ` +
              `the first = ${(rise / text.length).toFixed(2)}x the text file${ofInput}, ` +
              `${((peakPss - before) / text.length).toFixed(2)}x over this way's start`);
  console.log(`          at the peak of the last round: ${shares(all.at(-1).kinds)}`);
}
