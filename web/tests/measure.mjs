// Measures the page against qorvane-cli on one large text file, side by
// side in one run: encryption (打开文件…, 加密, 保存结果…) and decryption of
// the token back, each checked byte for byte. Also the time until the page
// is ready. Speed is measured here, never asserted in a test.
//   node measure.mjs PAGE_FOLDER QORVANE_CLI [MEBIBYTES]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch, PageSession, scratchFolder} from './browser.mjs';

const [folderArgument, cliArgument, mebibytes = '16'] = process.argv.slice(2);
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
const cliEncrypt = timeCli(['encrypt', plain, '-o', cliToken]);
const cliDecrypt = timeCli(['decrypt', cliToken, '-o', cliText]);
assert.deepEqual(readFileSync(cliText), text);

const browser = await launch(scratch);
const session = await PageSession.open(browser, pathToFileURL(join(folder, 'index.html')).href, scratch);
const readyMs = await session.page.evaluate(() => Number(document.documentElement.dataset.readyMs));
const loadMs = session.readyMs;
await session.setText('加密密码：', 'measure');
const workerSeconds = async () =>
  Number((await session.page.$eval('#status', (s) => s.textContent)).match(/([\d.]+) 秒/)[1]);

let start = process.hrtime.bigint();
await session.openFile(plain);
await session.press('加密');
const encryptCore = await workerSeconds();
const token = await session.save();
const pageEncrypt = seconds(start);
const tokenFile = join(scratch, 'page.token.txt');
writeFileSync(tokenFile, token.bytes);
assert.equal(spawnSync(qorvaneCli, ['decrypt', tokenFile, '-o', join(scratch, 'check.txt')],
                       {env: {...process.env, QORVANE_PASSWORD: 'measure'}}).status, 0);
assert.deepEqual(readFileSync(join(scratch, 'check.txt')), text);

await session.click('移除文件');
start = process.hrtime.bigint();
await session.openFile(tokenFile);
await session.press('解密');
const decryptCore = await workerSeconds();
const restored = await session.save();
const pageDecrypt = seconds(start);
assert.deepEqual(restored.bytes, text);
await session.close();
await browser.close();
rmSync(scratch, {recursive: true, force: true});

const f = (s) => s.toFixed(3).padStart(7);
console.log(`${mebibytes} MiB text file; the page from file:// ready after ${readyMs} ms by its own clock, ` +
            `${loadMs} ms from the start of its loading to its worker's word`);
console.log('             qorvane-cli     page   (its worker)   page / cli');
console.log(`encrypt      ${f(cliEncrypt)} s ${f(pageEncrypt)} s ${f(encryptCore)} s     ${(pageEncrypt / cliEncrypt).toFixed(1)}x`);
console.log(`decrypt      ${f(cliDecrypt)} s ${f(pageDecrypt)} s ${f(decryptCore)} s     ${(pageDecrypt / cliDecrypt).toFixed(1)}x`);
