// Measures the page against qorvane-cli on one large text file, side by
// side in one run: encryption (打开文件…, 加密, 保存结果…) and decryption of
// the token back, each checked byte for byte, in alternating rounds whose
// medians are reported. Also the time until the page is ready. Speed is
// measured here, never asserted in a test.
//   node measure.mjs PAGE_FOLDER QORVANE_CLI [MEBIBYTES [ROUNDS]]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch, PageSession, scratchFolder} from './browser.mjs';

const [folderArgument, cliArgument, mebibytes = '16', rounds = '5'] = process.argv.slice(2);
const folder = resolve(folderArgument);
const qorvaneCli = resolve(cliArgument);
const scratch = scratchFolder();

// A text of Chinese, ASCII and line breaks, cut at a line's end.
const line = Buffer.from('第一行：中文与 ASCII mixed, 数字 0123456789 and an emoji 😀\r\nsecond line\n');
const size = Number(mebibytes) * 1024 * 1024;
const text = Buffer.concat(Array(Math.ceil(size / line.length)).fill(line)).subarray(0, size);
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
const browser = await launch(scratch);
const session = await PageSession.open(browser, pathToFileURL(join(folder, 'index.html')).href, scratch);
const readyMs = await session.page.evaluate(() => Number(document.documentElement.dataset.readyMs));
const loadMs = session.readyMs;
await session.setText('加密密码：', 'measure');
const workerSeconds = async () =>
  Number((await session.page.$eval('#status', (s) => s.textContent)).match(/([\d.]+) 秒/)[1]);

// One file through the page: 打开文件…, the button, 保存结果…. The controls
// and the browser's download events are made ready before the clock starts,
// so that what is timed is the page and the browser, not the driver's
// look-ups; each phase is timed on its own too.
const cdp = await browser.target().createCDPSession();
async function through(path, button) {
  const page = session.page;
  const open = await session.button('打开文件…');
  const run = await session.button(button);
  const save = await session.button('保存结果…');
  const downloads = mkdtempSync(join(scratch, 'downloads-'));
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  const runs = await session.runs();
  const phases = {};
  const start = process.hrtime.bigint();
  const [chooser] = await Promise.all([page.waitForFileChooser(), open.click()]);
  await chooser.accept([path]);
  await page.waitForFunction(() => document.getElementById('input').readOnly, {polling: 'mutation'});
  phases.open = seconds(start);
  await run.evaluate((b) => b.click());
  await page.waitForFunction((n) => Number(document.documentElement.dataset.runs) > n, {polling: 'mutation'}, runs);
  phases.run = seconds(start) - phases.open;
  const worker = await workerSeconds();
  const done = new Promise((resolve) => {
    cdp.on('Browser.downloadProgress', (event) => event.state === 'completed' && resolve());
  });
  await save.evaluate((b) => b.click());
  await done;
  const total = seconds(start);
  phases.save = total - phases.open - phases.run;
  const names = readdirSync(downloads);
  assert.equal(names.length, 1);
  const bytes = readFileSync(join(downloads, names[0]));
  await session.click('移除文件');
  cdp.removeAllListeners('Browser.downloadProgress');
  return {total, worker, phases, bytes};
}

const tokenFile = join(scratch, 'page.token.txt');
const runs = {encrypt: [], decrypt: []};
for (let round = 0; round < Number(rounds); ++round) {
  const cliEncrypt = timeCli(['encrypt', plain, '-o', cliToken]);
  const encrypted = await through(plain, '加密');
  writeFileSync(tokenFile, encrypted.bytes);
  const cliDecrypt = timeCli(['decrypt', tokenFile, '-o', cliText]);
  assert.deepEqual(readFileSync(cliText), text);
  const decrypted = await through(tokenFile, '解密');
  assert.deepEqual(decrypted.bytes, text);
  runs.encrypt.push({cli: cliEncrypt, ...encrypted});
  runs.decrypt.push({cli: cliDecrypt, ...decrypted});
}
await session.close();
await browser.close();
rmSync(scratch, {recursive: true, force: true});

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const f = (s) => s.toFixed(3).padStart(7);
console.log(`${mebibytes} MiB text file; the page from file:// ready after ${readyMs} ms by its own clock, ` +
            `${loadMs} ms from the start of its loading to its worker's word`);
console.log(`medians of ${rounds} alternating rounds:`);
console.log('          qorvane-cli     page  page / cli   (open, button, save; the worker within the button)');
for (const name of ['encrypt', 'decrypt']) {
  const all = runs[name];
  const of = (pick) => median(all.map(pick));
  const [cli, page] = [of((r) => r.cli), of((r) => r.total)];
  console.log(`${name}   ${f(cli)} s ${f(page)} s ${(page / cli).toFixed(1).padStart(8)}x   ` +
              `(${f(of((r) => r.phases.open))}, ${f(of((r) => r.phases.run))}, ${f(of((r) => r.phases.save))}; ` +
              `${f(of((r) => r.worker))})`);
  console.log(`          each round, page / cli: ${all.map((r) => (r.total / r.cli).toFixed(1)).join(' ')}`);
}
