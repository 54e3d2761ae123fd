// The offline page in Chromium, Firefox ESR and WebKitGTK, one engine after
// another, each from file:// and from a static server on 127.0.0.1: tokens
// exchanged with qorvane-cli both ways (typed texts and files), the known
// answers, wrong passwords, white space, refusals, the keyboard, the
// clipboard, accessible names, no request outside the page's folder, and no
// console error, page error or breach of the page's policy in any test.
// The tests run on node:test, one suite per engine; scripts/test-page runs
// them with node's test-by-test listing and summary.mjs, which ends with the line
// "N passed, N failed":
//   node --test-reporter=spec --test-reporter=./summary.mjs page.test.mjs PAGE_FOLDER QORVANE_CLI
// (each reporter with --test-reporter-destination=stdout). Exits 1 when a
// test failed. PAGE_ENGINES=chromium,webkit runs only those engines;
// PAGE_TESTS=words only the tests whose names hold them.
import assert from 'node:assert/strict';
import {readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join, resolve} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {pathToFileURL} from 'node:url';

import {kDecryptFailed} from '../values.mjs';
import {cli, kEngines, kWorkerWatch, scratchFolder, serve, startEngine} from './browser.mjs';

const [folderArgument, cliArgument] = process.argv.slice(2);
if (!folderArgument || !cliArgument) {
  console.error('usage: node page.test.mjs PAGE_FOLDER QORVANE_CLI');
  process.exit(2);
}
const folder = resolve(folderArgument);
const qorvaneCli = resolve(cliArgument);
const scratch = scratchFolder();
const server = await serve(folder);
// The engine the tests run in now, and the page's address from file:// in it
// (WebKit opens a copy of the page that watches its console, see browser.mjs).
let engine = null;
let fileUrl = null;

// test(name, body), or test(name, options, body) with options
//   engines: the engines it runs in (all three unless named);
//   browser: false for a test of the page's folder that needs no browser;
//   known: {engine: 'the fault'} for a test that fails in an engine until
//          that fault is mended: its failure there is shown as known, not
//          counted as failed, and a pass is shown so that the mark goes.
// Each is given to node:test at the end of this file, once per engine.
const tests = [];
const test = (name, options, body) => {
  if (!body) [options, body] = [{}, options];
  tests.push({name, body, engines: options.engines ?? kEngines, browser: options.browser ?? true,
              known: options.known ?? {}});
};

// Texts that cross between the page and qorvane-cli: Chinese, emoji (four
// bytes in GB18030), line breaks of both kinds, the euro sign (one byte, 80).
const texts = [
  ['ASCII', 'a secret'],
  ['Chinese', '你好，世界'],
  ['emoji and a flag', 'smile 😀 and 🇨🇳 €5'],
  ['line breaks', '第一行\n第二行\r\nthird line\n'],
];

// The core's known answers (tests/cipher/encrypt_test.cpp): the page opens
// those tokens to their texts.
const knownAnswers = [
  ['2C617426BEFAFFFE00FEFF', 'secret', 'A'],
  ['A220E2BCC2ADCBE7A2C51BC1E6BB0F01FE814101', '密码', '你好，世界'],
  ['906CAB958C8A878FDF8ADF979692908988919DDFDF949CD8909ADF8E42998DEE9AFEFF000000FF', 'secret',
   'The quick brown fox jumps ove'],
  ['33352876322E162E3F347A353536323F7A22287A2F3D7A7A31327A393D3F357A34322E2E2E6F3936623F3F3B633B3F3538' +
   '7ADD7A696E362A357A6C17606A68346B347A3B6D3F357A3C96348E3D7A545A4B99245A', 'block-path',
   'Line one of a longer text, long enough to reach the block path: 0123456789'],
];

// A typed text reaches the cipher with its line breaks as CR LF, as in the window.
const crlf = (text) => text.replace(/\r?\n/g, '\r\n');

async function withPage(url, body) {
  const session = await engine.open(url);
  try {
    await body(session);
    assert.deepEqual(await session.consoleErrors(), [], 'the page reported errors');
    assert.deepEqual(await session.violations(), [], 'the page broke its Content-Security-Policy');
  } finally {
    await session.close();
  }
}

// The console errors, once each text is in one of them or ten seconds have
// passed (an engine may tell of an error a while after it happened).
async function errorsOnceSeen(s, texts) {
  const end = Date.now() + 10000;
  for (;;) {
    const errors = await s.consoleErrors();
    if (texts.every((text) => errors.some((error) => error.includes(text))) || Date.now() > end) return errors;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function file(name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return path;
}

for (const [where, url] of [['file://', () => fileUrl], ['127.0.0.1', () => server.url]]) {
  const at = url;

  test(`${where}: the page is in Chinese and every control is found by its accessible name`, () =>
    withPage(at(), async (s) => {
      assert.equal(await s.evaluate(() => document.documentElement.lang), 'zh-CN');
      for (const name of ['正文或密匙：', '加密密码：', '结果：', '加密记录']) await s.box(name);
      for (const name of ['加密', '解密', '打开文件…', '保存结果…', '复制结果']) await s.button(name);
    }));

  for (const [what, text] of texts) {
    test(`${where}: a typed text (${what}) makes a token that qorvane-cli opens, with CR LF line breaks`, () =>
      withPage(at(), async (s) => {
        await s.setText('正文或密匙：', text);
        await s.setText('加密密码：', '口令 pw');
        await s.press('加密');
        const token = await s.value('结果：');
        assert.match(token, /^[0-9A-F]+$/);
        assert.equal(await s.value('加密记录'), `加密：${token}\n`);
        const opened = cli(qorvaneCli, ['decrypt'], token + '\n', '口令 pw');
        assert.equal(opened.status, 0, opened.stderr);
        assert.equal(opened.stdout.toString(), crlf(text));
      }));

    test(`${where}: a token of qorvane-cli (${what}) opens in the page, pasted with white space`, () =>
      withPage(at(), async (s) => {
        const made = cli(qorvaneCli, ['encrypt'], Buffer.from(text), '密码');
        assert.equal(made.status, 0, made.stderr);
        const token = made.stdout.toString().trim();
        // Wrapped as mail, word processors and chat programs do: line
        // breaks, tabs, ideographic and no-break spaces, zero-width ones.
        const spaces = ['\r\n\t', '\u3000', '\u00A0', '\u200B', '\uFEFF', '\u2028'];
        const pasted = ' ' + token.match(/.{1,4}/g).map((piece, i) => (i ? spaces[i % spaces.length] : '') + piece).join('') + ' \n';
        await s.setText('正文或密匙：', pasted);
        await s.setText('加密密码：', '密码');
        await s.press('解密');
        assert.equal(await s.value('结果：'), text.replace(/\r\n/g, '\n'));
        const saved = await s.save();
        assert.deepEqual(saved.bytes, Buffer.from(text), 'the saved text is not the text');
        assert.equal(await s.value('加密记录'), '', 'decryption wrote to the log');
      }));
  }

  test(`${where}: files go both ways byte for byte (打开文件…, 加密 or 解密, 保存结果…)`, () =>
    withPage(at(), async (s) => {
      const text = Buffer.from('文件的第一行 😀\r\nsecond line\nthird\r\n\r\n€ and 中文\n'.repeat(50));
      // The page's token of a file opens with qorvane-cli to the file's bytes.
      await s.openFile(file('plain.txt', text));
      await s.setText('加密密码：', 'file pw');
      await s.press('加密');
      const token = await s.save();
      assert.equal(token.name, 'plain.txt.token.txt');
      const opened = cli(qorvaneCli, ['decrypt'], token.bytes, 'file pw');
      assert.equal(opened.status, 0, opened.stderr);
      assert.deepEqual(opened.stdout, text);
      // qorvane-cli's token, with a byte order mark and wrapped, opens in the page to the same bytes.
      const made = cli(qorvaneCli, ['encrypt'], text, 'file pw');
      assert.equal(made.status, 0, made.stderr);
      const wrapped = '\uFEFF' + made.stdout.toString().trim().match(/.{1,76}/g).join('\n') + '\n';
      await s.click('移除文件');
      await s.openFile(file('cli.token.txt', wrapped));
      await s.press('解密');
      const restored = await s.save();
      assert.equal(restored.name, 'cli.txt');
      assert.deepEqual(restored.bytes, text);
    }));

  test(`${where}: a wrong password shows the failure message and the known answers open`, () =>
    withPage(at(), async (s) => {
      for (const [token, password, text] of knownAnswers) {
        await s.setText('正文或密匙：', token);
        await s.setText('加密密码：', password);
        await s.press('解密');
        assert.equal(await s.value('结果：'), text);
        await s.setText('加密密码：', password + 'x');
        await s.press('解密');
        assert.equal(await s.value('结果：'), kDecryptFailed);
      }
      // Neither an empty box nor something that is no token opens.
      for (const input of ['', 'not a token', '2C617426BEFAFFFE00FE']) {
        await s.setText('正文或密匙：', input);
        await s.setText('加密密码：', 'secret');
        await s.press('解密');
        assert.equal(await s.value('结果：'), kDecryptFailed, input);
      }
    }));
}

test('file://: refusals name the character and its place, and make no token', () =>
  withPage(fileUrl, async (s) => {
    const cases = [
      ['ab\uE78Dc', 'pw', '无法加密：正文第 3 个字符 U+E78D 不能用代码页 936 或 GB18030 表示。'],
      ['text', 'p\uE816', '无法加密：密码第 2 个字符 U+E816 不能用代码页 936 或 GB18030 表示。'],
      ['中\u0000', 'pw', '无法加密：正文第 2 个字符是空字符 U+0000。'],
      ['😀x\uD800', 'pw', '无法加密：正文第 3 个字符 U+D800 是不成对的代理项。'],
    ];
    for (const [text, password, message] of cases) {
      await s.setText('正文或密匙：', text);
      await s.setText('加密密码：', password);
      await s.press('加密');
      assert.equal(await s.value('结果：'), message);
    }
    assert.equal(await s.value('加密记录'), '', 'a refused text was logged');
    // A file that is not UTF-8, and one with a character that cannot travel.
    await s.openFile(file('latin1.txt', Buffer.from([0x61, 0x62, 0xE9, 0x0A])));
    await s.press('加密');
    assert.equal(await s.value('结果：'), '无法加密：文件第 3 个字节 0xE9 不是 UTF-8 文本。');
    await s.click('移除文件');
    await s.openFile(file('private.txt', Buffer.from('中文\n\uE78D', 'utf8')));
    await s.press('加密');
    assert.equal(await s.value('结果：'),
                 '无法加密：正文第 4 个字符（文件第 8 个字节） U+E78D 不能用代码页 936 或 GB18030 表示。');
    assert.equal(await s.disabled('保存结果…'), true);
  }));

test('file://: keyboard only: Tab to the boxes, Ctrl+E and Ctrl+D from anywhere', () =>
  withPage(fileUrl, async (s) => {
    const focused = () => s.evaluate(() => document.activeElement.labels?.[0]?.textContent ?? '');
    await s.keys.press('Tab');
    assert.equal(await focused(), '正文或密匙：');
    await s.keys.type('键盘 only');
    await s.keys.press('Enter');
    await s.keys.type('line two');
    await s.keys.press('Tab');
    assert.equal(await focused(), '加密密码：');
    await s.keys.type('kb');
    await s.chord('e');
    const token = await s.value('结果：');
    assert.equal(cli(qorvaneCli, ['decrypt'], token, 'kb').stdout.toString(), '键盘 only\r\nline two');
    // Ctrl+D with the focus on the result box: the token goes back into the first box first.
    await s.setText('正文或密匙：', token);
    await s.keys.press('Tab');
    assert.equal(await focused(), '结果：');
    await s.chord('d');
    assert.equal(await s.value('结果：'), '键盘 only\nline two');
    // The keys are the page's: the browser's own action does not happen.
    const prevented = await s.evaluate(() => {
      const event = new KeyboardEvent('keydown',
                                      {key: 'e', code: 'KeyE', ctrlKey: true, bubbles: true, cancelable: true});
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
  }));

test('file://: a result over a megabyte shows its beginning; 保存结果… and 复制结果 give it whole', () =>
  withPage(fileUrl, async (s) => {
    const text = Buffer.from('长文本 line of a long file\n'.repeat(40000));  // 1.3 MB
    await s.openFile(file('long.txt', text));
    await s.setText('加密密码：', 'long');
    await s.press('加密');
    const shown = await s.value('结果：');
    const token = await s.save();
    const chinese = 40000 * 3;  // 长文本: three characters of three bytes in UTF-8, two in the code page
    assert.equal(token.bytes.length, 2 * (text.length - chinese + 10));
    assert.ok(shown.length < 100000 && shown.endsWith('…'), `the box holds ${shown.length} characters`);
    assert.ok(token.bytes.toString().startsWith(shown.slice(0, -1)));
    assert.match(await s.evaluate(() => document.getElementById('result-note').textContent), /共 2,160,020 字节/);
    assert.deepEqual(cli(qorvaneCli, ['decrypt'], token.bytes, 'long').stdout, text);
    assert.deepEqual(await s.copy(), {status: '结果已复制', copied: token.bytes.toString()});
  }));

// 复制结果 writes within the click (WebKit refuses a write that comes after
// the page has waited for anything), and what it wrote is read back from
// the clipboard: by the page in Chromium and Firefox, with xclip from the X
// clipboard the MiniBrowser wrote in WebKit.
for (const [where, url] of [['file://', () => fileUrl], ['127.0.0.1', () => server.url]]) {
  test(`${where}: 复制结果 puts the whole result on the clipboard, a token and a text`, () =>
    withPage(url(), async (s) => {
      const text = '复制 copied 😀\n第二行';
      await s.setText('正文或密匙：', text);
      await s.setText('加密密码：', 'copy');
      await s.press('加密');
      const token = await s.value('结果：');
      assert.deepEqual(await s.copy(), {status: '结果已复制', copied: token});
      await s.setText('正文或密匙：', token);
      await s.press('解密');
      // Chromium's clipboard gives CR LF back as they were written or as LF
      // (seen both in one run), so there only the line breaks' kind is left
      // out; the others give the text's CR LF back.
      const copied = await s.copy();
      if (engine.name === 'chromium') copied.copied = copied.copied.replace(/\r\n/g, '\n');
      assert.deepEqual(copied, {status: '结果已复制', copied: engine.name === 'chromium' ? text : crlf(text)});
    }));
}

test('file://: when the browser refuses the clipboard, 复制结果 says so instead of 结果已复制', () =>
  withPage(fileUrl, async (s) => {
    await s.setText('正文或密匙：', 'refused copy');
    await s.setText('加密密码：', 'copy');
    await s.press('加密');
    // A browser that refuses every way to the clipboard, as WebKit does
    // outside a click: both interfaces reject and the selection's copy fails.
    await s.evaluate(() => {
      const refuse = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
      Object.defineProperty(navigator, 'clipboard', {value: {writeText: refuse, write: refuse}});
      document.execCommand = () => false;
    });
    assert.deepEqual(await s.copy({readBack: false}), {status: '无法复制结果：浏览器不允许写入剪贴板。'});
  }));

test('file://: long files are read piece by piece: white space, damage and refusals anywhere in them', () =>
  withPage(fileUrl, async (s) => {
    // About 3 MB, so that the browser hands it over in several pieces that
    // cut characters, and a token end of 64 KiB is a small part of it.
    const line = '分块读取的长文件 read in pieces 😀\r\n';
    const text = Buffer.from(line.repeat(70000));
    await s.setText('加密密码：', 'pieces');
    await s.openFile(file('pieces.txt', text));
    await s.press('加密');
    const token = (await s.save()).bytes.toString();
    assert.deepEqual(cli(qorvaneCli, ['decrypt'], token, 'pieces').stdout, text);
    // Token files that open, and ones that do not: white space where the
    // end cannot see it (a character of it cut by where the end begins),
    // white space longer than the end, damage and a foreign byte far from it.
    const tail = 65536;
    const damaged = token.slice(0, 1000) + (token[1000] === 'A' ? 'B' : 'A') + token.slice(1001);
    // A file that is no token is named so, with where, as qorvane-cli names it.
    const notAToken = (why) => `无法解密：文件 pieces.token.txt 不是密匙：${why}`;
    const foreign = (at, byte) => notAToken(`第 ${at} 个字节是 ${byte}，而密匙只含十六进制数字和空白。`);
    const cases = [
      ['as made', token, text],
      ['wrapped', token.match(/.{1,76}/g).join('\r\n') + '\r\n', text],
      ['a cut ideographic space', token.slice(0, -(tail - 1)) + '\u3000' + token.slice(-(tail - 1)), text],
      ['followed by more white space than its end', token + ' '.repeat(tail + 100), text],
      ['damaged far from its end', damaged, null],
      ['a foreign byte far from its end', token.slice(0, 10) + 'G' + token.slice(10), foreign(11, '0x47（G）')],
      ['a foreign character near its end', token.slice(0, -10) + '\u00e9' + token.slice(-9),
       foreign(token.length - 9, 'U+00E9')],
      ['a foreign byte in its middle', token.slice(0, token.length / 2) + '\0' + token.slice(token.length / 2),
       foreign(token.length / 2 + 1, '0x00')],
      ['no-break spaces in its middle', token.slice(0, 200001) + '\u00a0\u00a0' + token.slice(200001), text],
      ['a byte order mark', '\ufeff' + token, text],
      ['a digit short', token.slice(0, -1),
       notAToken(`其中的十六进制数字是奇数个（${token.length - 1} 个），而密匙每个字节是两个数字。`)],
      ['two digits short', token.slice(0, -2), null],
      ['an empty file', '', notAToken('文件是空的。')],
      ['one digit', 'A', notAToken('其中的十六进制数字是奇数个（1 个），而密匙每个字节是两个数字。')],
      ['white space only', ' \r\n'.repeat(30000), notAToken('其中没有十六进制数字。')],
    ];
    // Each row: the bytes it opens to, null for a token that does not open,
    // or the message that names it no token.
    for (const [what, content, opens] of cases) {
      await s.click('移除文件');
      await s.openFile(file('pieces.token.txt', content));
      await s.press('解密');
      if (Buffer.isBuffer(opens)) {
        assert.deepEqual((await s.save()).bytes, opens, what);
      } else {
        assert.equal(await s.value('结果：'), opens ?? kDecryptFailed, what);
      }
    }
    // The long token under a wrong password.
    await s.click('移除文件');
    await s.openFile(file('pieces.token.txt', token));
    await s.setText('加密密码：', 'pieceS');
    await s.press('解密');
    assert.equal(await s.value('结果：'), kDecryptFailed, 'a wrong password');
    await s.setText('加密密码：', 'pieces');
    // A character that cannot travel, pieces after the start, is named with its place.
    const refused = Buffer.concat([text, Buffer.from('尾\uE78D')]);
    await s.click('移除文件');
    await s.openFile(file('refused.txt', refused));
    await s.press('加密');
    const characters = [...line].length * 70000 + 1;
    assert.equal(await s.value('结果：'), `无法加密：正文第 ${characters + 1} 个字符（文件第 ${text.length + 4} 个字节）` +
                                           ' U+E78D 不能用代码页 936 或 GB18030 表示。');
  }));

test('file://: a long typed text and its long token, pasted back, go round', () =>
  withPage(fileUrl, async (s) => {
    const text = '粘贴的长文本 pasted\n'.repeat(80000);  // 1.2 million characters
    await s.setText('正文或密匙：', text);
    await s.setText('加密密码：', 'paste');
    await s.press('加密');
    const token = (await s.save()).bytes.toString();
    assert.equal(cli(qorvaneCli, ['decrypt'], token, 'paste').stdout.toString(), crlf(text));
    // Too long to be at hand whole: the clipboard is given the result's Blob within the click.
    assert.deepEqual(await s.copy(), {status: '结果已复制', copied: token});
    await s.setText('正文或密匙：', token);
    await s.press('解密');
    assert.deepEqual((await s.save()).bytes, Buffer.from(crlf(text)));
  }));

test('file://: a dropped file is opened like a chosen one', () =>
  withPage(fileUrl, async (s) => {
    const made = cli(qorvaneCli, ['encrypt'], Buffer.from('拖进来的 file\n'), 'drop');
    await s.evaluate((token) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([token], 'dropped.token.txt'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, made.stdout.toString());
    await s.waitFor(() => !document.getElementById('file-line').hidden);
    await s.setText('加密密码：', 'drop');
    await s.press('解密');
    assert.equal(await s.value('结果：'), '拖进来的 file\n');
  }));

// The check for a clean console can fail: the watch of each engine sees an
// error logged by the page, and one logged, one thrown and a request refused
// by the policy in a worker the page starts (the engine's own message on
// that refusal reaches no script in WebKit, see browser.mjs).
test('file://: an error logged by the page or thrown or logged by a worker is seen', () =>
  withPage(fileUrl, async (s) => {
    // In WebKit the watch rides in the worker's source, so this worker carries it too.
    const watch = engine.name === 'webkit' ? kWorkerWatch : '';
    await s.evaluate((watch) => {
      console.error('probe from the page');
      const source = watch + "console.error('probe from a worker'); fetch('http://127.0.0.1:9/probe').catch(() => {});" +
                     "setTimeout(() => { throw new Error('probe thrown in a worker'); }, 10);";
      // Its error is left unhandled, as the page's own worker's never is.
      new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
    }, watch);
    const probes = ['probe from the page', 'probe from a worker', 'probe thrown in a worker'];
    if (engine.name !== 'webkit') probes.push('127.0.0.1:9/probe');
    const errors = await errorsOnceSeen(s, probes);
    assert.ok(probes.every((probe) => errors.some((error) => error.includes(probe))),
              `the watch saw ${JSON.stringify(errors)}`);
    await s.forgetErrors();
  }));

test('file://: the page asks for nothing outside its folder, and its policy blocks any request', () =>
  withPage(fileUrl, async (s) => {
    await s.setText('正文或密匙：', 'x');
    await s.press('加密');
    const requests = await s.pageRequests();
    // Firefox's WebDriver BiDi tells of no request for a file:// address
    // (not even the page's own): there the server's log and the policy's
    // refusal below are the watch.
    if (engine.name !== 'firefox') assert.ok(requests.includes(fileUrl), `the page's own load is not among ${requests}`);
    const outside = requests.filter((url) => url !== fileUrl && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(outside, []);
    const before = server.asked.length;
    const fetched = await s.evaluate((url) => fetch(url).then(() => 'fetched', () => 'blocked'), server.url);
    assert.equal(fetched, 'blocked');
    assert.equal(server.asked.length, before, 'the server was reached');
    // That one breach, and the browser's words on it (none that a script
    // sees in WebKit), were the test's own.
    if (engine.name !== 'webkit') await errorsOnceSeen(s, [server.url]);
    await s.forgetErrors();
  }));

// From a server of its own, on a port of its own: an origin where no service
// worker of an earlier test keeps the page and gives it without asking.
test('127.0.0.1: the server is asked for the page, its manifest and its service worker, nothing else', async () => {
  const fresh = await serve(server.folder);
  try {
    await withPage(fresh.url, async (s) => {
      await s.setText('正文或密匙：', 'served');
      await s.press('加密');
      await s.setText('正文或密匙：', await s.value('结果：'));
      await s.press('解密');
      assert.equal(await s.value('结果：'), 'served');
    });
  } finally {
    await fresh.close();
  }
  const asked = new Set(fresh.asked);
  assert.ok(asked.has('/page/'));
  for (const path of asked) assert.ok(['/page/', '/page/manifest.webmanifest', '/page/service-worker.js'].includes(path), path);
});

// The page and the window say the same when a token does not open.
test('the page\'s failure message is the window\'s', {browser: false}, () => {
  const handlers = readFileSync(new URL('../../src/app/handlers.h', import.meta.url), 'utf8');
  assert.equal(handlers.match(/kDecryptFailed\[\] = u"([^"]*)"/)?.[1], kDecryptFailed);
});

test('the page\'s folder weighs at most 400 KB: the page, its manifest and its service worker', {browser: false}, () => {
  const names = readdirSync(folder).sort();
  assert.deepEqual(names, ['index.html', 'manifest.webmanifest', 'service-worker.js']);
  const size = names.reduce((sum, name) => sum + statSync(join(folder, name)).size, 0);
  assert.ok(size <= 400 * 1024, `${size} bytes`);
});

// ---- The page while it works, what it tells a screen reader, and how it
// looks on a phone, in large type and in the dark. Those past the files'
// tests drive puppeteer's page (s.page) and the DevTools protocol, so they
// run in Chromium.
const kChromium = ['chromium'];

// What the page's live regions hold now: a screen reader speaks each change.
const spoken = (s) => s.evaluate(() => [...document.querySelectorAll(
  '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]')].map((e) => e.textContent));
const statusText = (s) => s.evaluate(() => document.querySelector('[role="status"]').textContent);

// Waits for the run begun after `before` runs, and gives the status then.
async function ended(s, before) {
  await s.waitFor((n) => Number(document.documentElement.dataset.runs || 0) > n, [before], 30000);
  return statusText(s);
}

// Runs `act` in the page (it starts a run and, in the same turn, presses
// or drops something more) and gives back what the status said then and
// which buttons stood disabled, once the run has ended.
async function duringRun(s, act, ...args) {
  const before = await s.runs();
  await s.evaluate(() => {
    window.__seen = () => ({
      status: document.querySelector('[role="status"]').textContent,
      // A live region inside a part marked busy is not spoken until it is not.
      statusSpoken: document.querySelector('[role="status"]').getAttribute('aria-live') !== 'off' &&
                    !document.querySelector('[role="status"]').closest('[aria-busy="true"]'),
      disabled: [...document.querySelectorAll('button')]
        .filter((b) => b.disabled || b.getAttribute('aria-disabled') === 'true').map((b) => b.textContent),
    });
  });
  const seen = await s.evaluate(act, ...args);
  const after = await ended(s, before);
  await new Promise((resolve) => setTimeout(resolve, 50));  // a second run, were one started, would show
  return {...seen, after, runs: (await s.runs()) - before};
}

const kPresses = [
  // [what is pressed, what the status says it waits to do, the act in the page]
  ['加密', '加密', (start, other) => { start.click(); other.click(); return window.__seen(); }],
  ['解密', '解密', (start, other) => { start.click(); other.click(); return window.__seen(); }],
  ['打开文件…', '打开文件', (start, other) => { start.click(); other.click(); return window.__seen(); }],
  ['移除文件', '移除文件', (start, other) => { start.click(); other.click(); return window.__seen(); }],
  ['保存结果…', '保存结果', (start, other) => { start.click(); other.click(); return window.__seen(); }],
  ['复制结果', '复制结果', (start, other) => { start.click(); other.click(); return window.__seen(); }],
];
const kKeys = [['Ctrl+E', 'KeyE', '加密'], ['Ctrl+D', 'KeyD', '解密']];

test('busy: a run keeps its file; 移除文件 and every other press meanwhile waits and says why', () =>
  withPage(fileUrl, async (s) => {
    const text = Buffer.from('运行中的文件 while it runs\n'.repeat(2000));
    await s.setText('正文或密匙：', 'typed before');
    await s.setText('加密密码：', 'busy');
    await s.openFile(file('running.txt', text));
    const encrypt = await s.button('加密');
    const everyButton = ['加密', '解密', '打开文件…', '移除文件', '保存结果…', '复制结果'];
    for (const [pressed, waits, act] of kPresses) {
      const seen = await duringRun(s, act, encrypt, await s.button(pressed));
      assert.equal(seen.status, `正在加密…，请等它完成再${waits}。`, pressed);
      assert.deepEqual(seen.disabled.sort(), [...everyButton].sort(), `the buttons while busy (${pressed})`);
      assert.equal(seen.runs, 1, `${pressed} started a run of its own`);
      // The run ended with its own result, from the file it began with.
      assert.equal(seen.after.startsWith('已加密'), true, `${pressed}: ${seen.after}`);
      assert.equal(await s.evaluate(() => !document.getElementById('file-line').hidden), true);
      const token = await s.save();
      assert.equal(token.name, 'running.txt.token.txt');
      assert.deepEqual(cli(qorvaneCli, ['decrypt'], token.bytes, 'busy').stdout, text, pressed);
    }
    assert.deepEqual(await s.evaluate(() => [...document.querySelectorAll('button')]
      .filter((b) => b.getAttribute('aria-disabled') === 'true').map((b) => b.textContent)), [],
                     'buttons left disabled after the run');
    for (const [key, code, waits] of kKeys) {
      const seen = await duringRun(s, (start, code) => {
        start.click();
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
          {key: code.slice(3).toLowerCase(), code, ctrlKey: true, bubbles: true, cancelable: true}));
        return window.__seen();
      }, encrypt, code);
      assert.equal(seen.status, `正在加密…，请等它完成再${waits}。`, key);
      assert.equal(seen.runs, 1, key);
    }
    // A file chosen or dropped meanwhile is not opened, and named.
    const chooser = await s.element('input[type="file"]');
    const bringIn = [
      ['a chosen file', (start, chooser, name, text) => {
        const file = new File([text], name);
        start.click();
        const transfer = new DataTransfer();
        transfer.items.add(file);
        chooser.files = transfer.files;
        chooser.dispatchEvent(new Event('change', {bubbles: true}));
        return window.__seen();
      }],
      ['a dropped file', (start, chooser, name, text) => {
        const file = new File([text], name);
        start.click();
        const transfer = new DataTransfer();
        transfer.items.add(file);
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        return window.__seen();
      }],
    ];
    for (const [what, act] of bringIn) {
      const seen = await duringRun(s, act, encrypt, chooser, 'second.txt', 'second');
      assert.equal(seen.status, '正在加密…，请等它完成再打开文件（second.txt 没有打开）。', what);
      assert.match(await s.evaluate(() => document.getElementById('file-name').textContent), /running\.txt/, what);
    }
    // Once the run is over, 移除文件 removes the file and the typed text is back.
    await s.click('移除文件');
    assert.equal(await s.value('正文或密匙：'), 'typed before');
  }));

test('files: two dropped at once open the first and name the second; a removed file gives back the typed text', () =>
  withPage(fileUrl, async (s) => {
    // The caret and the selection come back with the text.
    await s.evaluate((box) => {
      box.value = '打好的字 typed\nline two';
      box.setSelectionRange(3, 8);
    }, await s.box('正文或密匙：'));
    await s.openFile(file('first.txt', 'first file'));
    assert.equal(await s.value('正文或密匙：'), 'first file');
    // A second file opened over the first: the typed text is still the one kept.
    await s.openFile(file('other.txt', 'other file'));
    await s.click('移除文件');
    assert.equal(await s.value('正文或密匙：'), '打好的字 typed\nline two');
    assert.deepEqual(await s.evaluate((box) => [box.selectionStart, box.selectionEnd, box.readOnly],
                                      await s.box('正文或密匙：')), [3, 8, false]);
    await s.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['one'], 'one.txt'));
      transfer.items.add(new File(['two'], 'two.txt'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    });
    await s.waitFor(() => !document.getElementById('file-line').hidden);
    assert.equal(await statusText(s), '已打开文件 one.txt：按「加密」或「解密」。一次只能打开一个文件，two.txt 没有打开');
    assert.equal(await s.value('正文或密匙：'), 'one');
  }));

test('files: one that is no token is named so, with where, as qorvane-cli names it; a typed one is not', () =>
  withPage(fileUrl, async (s) => {
    const made = cli(qorvaneCli, ['encrypt'], Buffer.from('令牌'), 'nt');
    const token = made.stdout.toString().trim();
    const cases = [
      ['utf16.token.txt', Buffer.from('\uFEFF' + token + '\r\n', 'utf16le'),
       '无法解密：文件 utf16.token.txt 不是密匙：第 1 个字节是 0xFF，而密匙只含十六进制数字和空白。'],
      ['utf16be.token.txt', Buffer.from(token, 'utf16le').swap16(), null],
      ['notes.txt', Buffer.from('plain words, not a token\n'), null],
      ['中文.txt', Buffer.from('你好，世界'), '无法解密：文件 中文.txt 不是密匙：第 1 个字节是 U+4F60，而密匙只含十六进制数字和空白。'],
      // A character pasted into a token is named by its code point; bytes
      // that are no character in UTF-8 by the first of them.
      ['marked.token.txt', Buffer.from(token.slice(0, 10) + '\u200E' + token.slice(10)), null],
      ['broken.token.txt', Buffer.concat([Buffer.from(token.slice(0, 4)), Buffer.from([0xC3, 0x28])]), null],
      ['image.png', Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), null],
      ['empty.token.txt', Buffer.alloc(0), '无法解密：文件 empty.token.txt 不是密匙：文件是空的。'],
      ['blank.token.txt', Buffer.from(' \r\n\t\u3000'), null],
      ['odd.token.txt', Buffer.from(token.slice(0, -1)), null],
    ];
    await s.setText('加密密码：', 'nt');
    for (const [name, bytes, message] of cases) {
      await s.openFile(file(name, bytes));
      await s.press('解密');
      const shown = await s.value('结果：');
      if (message) assert.equal(shown, message, name);
      // qorvane-cli's reason, in the page's words.
      const refused = cli(qorvaneCli, ['decrypt', file(name, bytes)], '', 'nt');
      assert.equal(refused.status !== 0, true, name);
      const why = refused.stderr.match(/is not a token: (.*)/)[1];
      const byte = why.match(/^byte (\d+) is (0x[0-9A-F]{2}|U\+[0-9A-F]{4,6})(?: \((.)\))?,/);
      const odd = why.match(/odd number of hexadecimal digits \((\d+)\)/);
      const words = byte ? `第 ${byte[1]} 个字节是 ${byte[2]}${byte[3] ? `（${byte[3]}）` : ''}，而密匙只含十六进制数字和空白。`
        : odd ? `其中的十六进制数字是奇数个（${odd[1]} 个），而密匙每个字节是两个数字。`
        : /empty/.test(why) ? '文件是空的。' : /no hexadecimal digits/.test(why) ? '其中没有十六进制数字。' : why;
      assert.equal(shown, `无法解密：文件 ${name} 不是密匙：${words}`, `${name}: ${why}`);
      assert.equal(await s.disabled('保存结果…'), true, name);
      await s.click('移除文件');
    }
    // The same, typed or pasted, keeps the window's message.
    for (const typed of ['plain words', '你好，世界', token.slice(0, -1)]) {
      await s.setText('正文或密匙：', typed);
      await s.press('解密');
      assert.equal(await s.value('结果：'), kDecryptFailed, typed);
    }
  }));

test('screen reader: the result and each refusal are spoken; the first box is described by the file line only while a file is open', {engines: kChromium}, () =>
  withPage(fileUrl, async (s) => {
    await s.setText('加密密码：', 'say');
    await s.setText('正文或密匙：', '说出来');
    await s.press('加密');
    const token = await s.value('结果：');
    assert.ok((await spoken(s)).includes(`结果：${token}`), 'a short result is spoken whole');
    // The same again is spoken again (a new node in the region).
    const node = await s.page.$eval('#announcement', (e) => e.firstChild && e.firstChild.nodeValue);
    assert.equal(node, `结果：${token}`);
    const long = '长'.repeat(150) + 'x'.repeat(100);
    await s.setText('正文或密匙：', long);
    await s.press('加密');
    const longToken = await s.value('结果：');
    assert.ok((await spoken(s)).includes(`结果：共 ${longToken.length} 个字符，开头是 ${longToken.slice(0, 40)}……`));
    await s.setText('正文或密匙：', 'ab\uE78Dc');
    await s.press('加密');
    assert.ok((await spoken(s)).includes('结果：无法加密：正文第 3 个字符 U+E78D 不能用代码页 936 或 GB18030 表示。'));
    await s.setText('正文或密匙：', longToken);
    await s.setText('加密密码：', 'wrong');
    await s.press('解密');
    assert.ok((await spoken(s)).includes(`结果：${kDecryptFailed}`));
    // A press while busy is spoken through the status.
    const seen = await duringRun(s, (start, other) => { start.click(); other.click(); return window.__seen(); },
                                 await s.button('加密'), await s.button('解密'));
    assert.equal(seen.status, '正在加密…，请等它完成再解密。');
    assert.equal(seen.statusSpoken, true, 'the status is inside a part marked busy');
    // The accessible description of the first box.
    const described = async () => {
      const node = await s.page.accessibility.snapshot({root: await s.box('正文或密匙：'), interestingOnly: false});
      return node.description ?? '';
    };
    assert.equal(await described(), '', 'with no file open');
    await s.openFile(file('described.txt', 'abc'));
    assert.match(await described(), /described\.txt/);
    await s.click('移除文件');
    assert.equal(await described(), '', 'after the file was removed');
    // Nor does the result box keep a long result's note as its description.
    await s.setText('正文或密匙：', 'short');
    await s.setText('加密密码：', 'say');
    await s.press('加密');
    const result = await s.page.accessibility.snapshot({root: await s.box('结果：'), interestingOnly: false});
    assert.equal(result.description ?? '', '');
  }));

// The page as a phone shows it, or a browser at 200% zoom.
const kPhones = [
  ['360×740', {width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true}],
  ['390×844', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}],
];
const kDesktop = ['720×640', {width: 720, height: 640}];

// What overflows the page's width, and the sizes of what a finger or an eye meets.
const measure = (s) => s.page.evaluate(() => {
  const box = (e) => e.getBoundingClientRect();
  const shown = (e) => e.getClientRects().length > 0;
  return {
    scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    width: document.documentElement.clientWidth,
    buttons: [...document.querySelectorAll('button')].filter(shown)
      .map((b) => ({name: b.textContent, width: box(b).width, height: box(b).height})),
    boxes: [...document.querySelectorAll('textarea')].filter(shown).map((t) => ({
      name: t.labels[0].textContent, font: parseFloat(getComputedStyle(t).fontSize),
      left: box(t).left, top: box(t).top, width: box(t).width,
      caption: {left: box(t.labels[0]).left, bottom: box(t.labels[0]).bottom},
    })),
    body: parseFloat(getComputedStyle(document.body).fontSize),
  };
});

// Brings the page into a state that shows much at once: a file with a long
// name open, a long token in the result box, the log holding it.
async function fill(s) {
  await s.setText('加密密码：', 'phone');
  await s.openFile(file('一个名字很长很长的文件-with-a-rather-long-name-that-does-not-break.txt', 'x'.repeat(3000)));
  await s.press('加密');
}

for (const [size, viewport] of kPhones) {
  test(`phone ${size} with touch: captions above full-width boxes, text at 16 px or more, buttons 44 px or more`, {engines: kChromium}, () =>
    withPage(fileUrl, async (s) => {
      await s.page.setViewport(viewport);
      await s.page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      await fill(s);
      const seen = await measure(s);
      assert.ok(seen.scroll <= 0, `scrolls ${seen.scroll} px sideways`);
      for (const button of seen.buttons) {
        assert.ok(button.width >= 44 && button.height >= 44, `${button.name}: ${button.width}×${button.height}`);
      }
      for (const box of seen.boxes) {
        assert.ok(box.font >= 16, `${box.name}: ${box.font} px`);
        assert.ok(box.caption.bottom <= box.top + 1 && Math.abs(box.caption.left - box.left) < 2,
                  `${box.name}: the caption is not above its box`);
        assert.ok(box.width >= seen.width - 2 * 16, `${box.name}: ${box.width} of ${seen.width} px`);
      }
    }));
}

test('narrow: no sideways scrolling at 320 px, at 200% zoom, or with a 28 px default font', {engines: kChromium}, () =>
  withPage(fileUrl, async (s) => {
    const cdp = await s.page.createCDPSession();
    for (const [what, viewport, fontSize] of [
      ['320 px', {width: 320, height: 640, isMobile: true, hasTouch: true}, 16],
      ['200% zoom of 1280 px', {width: 640, height: 400, deviceScaleFactor: 2}, 16],
      ['a 28 px font at 720 px', {width: 720, height: 640}, 28],
      ['a 28 px font at 360 px', {width: 360, height: 740, isMobile: true, hasTouch: true}, 28],
    ]) {
      await s.page.setViewport(viewport);
      await cdp.send('Page.setFontSizes', {fontSizes: {standard: fontSize}});
      await s.page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      if (!(await s.value('结果：'))) await fill(s);
      const seen = await measure(s);
      assert.ok(seen.scroll <= 0, `${what}: scrolls ${seen.scroll} px sideways`);
    }
    await cdp.detach();
  }));

test('large text: a 28 px default font makes the page\'s text, boxes and buttons larger', {engines: kChromium}, () =>
  withPage(fileUrl, async (s) => {
    const sizes = () => s.page.evaluate(() => Object.fromEntries(
      ['body', '#input', '#encrypt', '#log', '.about', 'h1'].map((q) => [q, parseFloat(getComputedStyle(document.querySelector(q)).fontSize)])));
    const height = () => s.page.$eval('#encrypt', (b) => b.getBoundingClientRect().height);
    const usual = await sizes();
    const usualHeight = await height();
    assert.equal(usual.body, 16, 'the browser\'s usual 16 px');
    const cdp = await s.page.createCDPSession();
    await cdp.send('Page.setFontSizes', {fontSizes: {standard: 28}});
    const large = await sizes();
    for (const [what, px] of Object.entries(large)) {
      // (At 28 px the page is narrower than 30em and takes the phone's layout.)
      assert.ok(px / usual[what] >= 1.6, `${what}: ${usual[what]} px became ${px} px`);
    }
    assert.ok(await height() > usualHeight * 1.5, 'the buttons did not grow');
    await cdp.detach();
  }));

test('dark scheme: the page follows it, and every control shows where the focus is', {engines: kChromium}, () =>
  withPage(fileUrl, async (s) => {
    // Relative luminance of a CSS colour, 0 black to 1 white.
    const luminance = (css) => {
      const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map(Number)
        .map((c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const colours = () => s.page.evaluate(() => ['body', '#input', '#result', '#encrypt', '.about'].map((q) => {
      const style = getComputedStyle(document.querySelector(q));
      return [q, style.color, q === '.about' ? getComputedStyle(document.body).backgroundColor : style.backgroundColor];
    }));
    for (const scheme of ['light', 'dark']) {
      await s.page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
      for (const [what, text, back] of await colours()) {
        const [t, b] = [luminance(text), luminance(back)];
        // The buttons are the browser's own, in the scheme's colours.
        if (what !== '#encrypt') {
          assert.ok(scheme === 'dark' ? b < 0.1 && t > 0.4 : b > 0.6 && t < 0.1, `${scheme} ${what}: ${text} on ${back}`);
        }
        assert.ok((Math.max(t, b) + 0.05) / (Math.min(t, b) + 0.05) >= 4.5, `${scheme} ${what}: too little contrast`);
      }
      // Tab through every control: each shows an outline of 2 px or more.
      await s.page.evaluate(() => document.activeElement.blur());
      const seen = new Set();
      for (let i = 0; i < 12; ++i) {
        await s.page.keyboard.press('Tab');
        const focus = await s.page.evaluate(() => {
          const e = document.activeElement;
          const style = getComputedStyle(e);
          return {name: e.labels?.[0]?.textContent || e.textContent, style: style.outlineStyle,
                  width: parseFloat(style.outlineWidth), colour: style.outlineColor, body: e === document.body};
        });
        if (focus.body) continue;
        seen.add(focus.name);
        assert.ok(focus.style !== 'none' && focus.width >= 2, `${scheme} ${focus.name}: ${focus.style} ${focus.width}`);
      }
      for (const name of ['正文或密匙：', '加密密码：', '结果：', '加密', '解密', '打开文件…']) assert.ok(seen.has(name), name);
    }
  }));

// axe-core, from the lock file, run in the page through the DevTools
// protocol (the page's own policy lets no script in).
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
async function violations(s, where) {
  if (!(await s.page.evaluate(() => typeof window.axe !== 'undefined'))) await s.page.evaluate(axeSource);
  const found = await s.page.evaluate(async () => {
    const results = await window.axe.run(document, {resultTypes: ['violations']});
    return results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return found.map((v) => `${where}: ${v}`);
}

for (const [size, viewport] of [kDesktop, ...kPhones]) {
  test(`axe-core: no violation at ${size}, light and dark, loaded, with a file, busy, with a result, with a refusal`, {engines: kChromium}, () =>
    withPage(fileUrl, async (s) => {
      await s.page.setViewport(viewport);
      await s.page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      const found = [];
      const check = async (state) => {
        for (const scheme of ['light', 'dark']) {
          await s.page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
          found.push(...await violations(s, `${state}, ${scheme}`));
        }
      };
      await check('loaded');
      await s.setText('加密密码：', 'axe');
      await s.openFile(file('axe.txt', '无障碍 accessible\n'));
      await check('a file open');
      // Busy: the worker is held at its next statement until the checks are done.
      const [worker] = s.page.workers();
      await worker.client.send('Debugger.enable');
      await worker.client.send('Debugger.pause');
      const before = await s.runs();
      await (await s.button('加密')).click();
      await (await s.button('解密')).click();  // refused while busy, and says so
      assert.match(await statusText(s), /请等它完成再解密/);
      await check('busy');
      await worker.client.send('Debugger.resume');
      await worker.client.send('Debugger.disable');
      await ended(s, before);
      await check('a result');
      await s.click('移除文件');
      await s.setText('正文或密匙：', 'ab\uE78Dc');
      await s.press('加密');
      await check('a refusal');
      assert.deepEqual(found, []);
    }));
}

// ---- the core's loading, its two builds, the page kept offline -------------

// A page in Chromium whose every error is caught, its worker's included:
// Chromium tells of a worker's blocked requests and failed loads only in the
// worker target's log, which the DevTools protocol replays when it is enabled.
async function loggedPage(url) {
  const page = await engine.browser.newPage();
  const errors = [];
  const watchLog = (client, who) => {
    client.on('Log.entryAdded', ({entry}) => {
      if (entry.level === 'error') errors.push(`${who} log: ${entry.text}`);
    });
    return client.send('Log.enable').catch(() => {});
  };
  page.on('pageerror', (error) => errors.push(`page: ${error}`));
  page.on('console', (message) => message.type() === 'error' && errors.push(`page console: ${message.text()}`));
  const workers = [];
  page.on('workercreated', (worker) => {
    workers.push(watchLog(worker.client, 'worker'));
    worker.on('console', (message) => message.type() === 'error' && errors.push(`worker console: ${message.text()}`));
  });
  await watchLog(await page.createCDPSession(), 'page');
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', {timeout: 30000});
  await Promise.all(workers);
  return {page, errors};
}

// A typed text there and back in the page as it stands.
async function roundTrip(s, text) {
  await s.setText('正文或密匙：', text);
  await s.setText('加密密码：', 'round trip');
  await s.press('加密');
  const token = await s.value('结果：');
  assert.match(token, /^[0-9A-F]+$/);
  await s.setText('正文或密匙：', token);
  await s.press('解密');
  assert.equal(await s.value('结果：'), text);
}

// Errors written while the worker warms up count too: Chromium's are read
// from the DevTools protocol's Log domain of the page and of its worker;
// Firefox and WebKit have no such log, and their session's own watch (every
// test's check for a clean console) is what sees them there.
for (const [where, url] of [['file://', () => fileUrl], ['127.0.0.1', () => server.url]]) {
  test(`${where}: the module loads with no error in the page or its worker (nothing fetched from a data: URL)`,
       async () => {
    const warm = () => new Promise((resolve) => setTimeout(resolve, 500));
    if (engine.name !== 'chromium') {
      await withPage(url(), async (s) => {
        await warm();
        // The one data: URL is the empty icon the page names in its head.
        const icon = await s.evaluate(() => document.querySelector('link[rel="icon"]').href);
        const fetched = (await s.pageRequests()).filter((request) => request.startsWith('data:') && request !== icon);
        assert.deepEqual(fetched, []);
      });
      return;
    }
    const {page, errors} = await loggedPage(url());
    try {
      await page.evaluate(warm);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
}

test('file://: the page uses the SIMD core where the browser runs it, and the plain one when asked', async () => {
  for (const [address, core] of [[fileUrl, 'simd'], [fileUrl + '?core=plain', 'plain'],
                                 [server.url + '?core=plain', 'plain']]) {
    await withPage(address, async (s) => {
      assert.equal(await s.evaluate(() => document.documentElement.dataset.core), core, address);
      await roundTrip(s, '两种模块 both builds 😀');
    });
  }
});

// The main table of texts, known answers and files, with the plain core.
{
  const plain = () => fileUrl + '?core=plain';
  for (const [what, text] of texts) {
    test(`file://, plain core: a typed text (${what}) and qorvane-cli's token of it go both ways`, () =>
      withPage(plain(), async (s) => {
        await s.setText('正文或密匙：', text);
        await s.setText('加密密码：', '口令 pw');
        await s.press('加密');
        const opened = cli(qorvaneCli, ['decrypt'], (await s.value('结果：')) + '\n', '口令 pw');
        assert.equal(opened.status, 0, opened.stderr);
        assert.equal(opened.stdout.toString(), crlf(text));
        const made = cli(qorvaneCli, ['encrypt'], Buffer.from(text), '密码');
        await s.setText('正文或密匙：', made.stdout.toString());
        await s.setText('加密密码：', '密码');
        await s.press('解密');
        assert.equal(await s.value('结果：'), text.replace(/\r\n/g, '\n'));
      }));
  }
  test('file://, plain core: the known answers open, wrong passwords fail, files go both ways', () =>
    withPage(plain(), async (s) => {
      for (const [token, password, text] of knownAnswers) {
        await s.setText('正文或密匙：', token);
        await s.setText('加密密码：', password);
        await s.press('解密');
        assert.equal(await s.value('结果：'), text);
        await s.setText('加密密码：', password + 'x');
        await s.press('解密');
        assert.equal(await s.value('结果：'), kDecryptFailed);
      }
      // Long enough for several pieces of the file and the block path.
      const text = Buffer.from('平凡的模块 plain module 😀\r\n'.repeat(200000));
      await s.openFile(file('plain-core.txt', text));
      await s.setText('加密密码：', 'plain');
      await s.press('加密');
      const token = await s.save();
      assert.deepEqual(cli(qorvaneCli, ['decrypt'], token.bytes, 'plain').stdout, text);
      await s.click('移除文件');
      await s.openFile(file('plain-core.token.txt', token.bytes));
      await s.press('解密');
      assert.deepEqual((await s.save()).bytes, text);
    }));
}

test('file://: a file whose token and text come out in several pieces goes both ways byte for byte', () =>
  withPage(fileUrl, async (s) => {
    // Over 8 MiB of text: sealed in two pieces, and restored in two.
    const text = Buffer.from('分几块送出的结果 a result in pieces 😀\r\n'.repeat(220000));
    assert.ok(text.length > 9e6);
    await s.openFile(file('pieces-out.txt', text));
    await s.setText('加密密码：', 'out');
    await s.press('加密');
    const token = await s.save();
    assert.equal(token.bytes.length, 2 * (text.length - 8 * 220000 + 10));  // 8 characters of 3 bytes in UTF-8, 2 in the code page
    assert.deepEqual(cli(qorvaneCli, ['decrypt'], token.bytes, 'out').stdout, text);
    await s.click('移除文件');
    await s.openFile(file('pieces-out.token.txt', cli(qorvaneCli, ['encrypt'], text, 'out').stdout));
    await s.press('解密');
    assert.deepEqual((await s.save()).bytes, text);
  }));

// Installability and the network's emulation are the DevTools protocol's.
test('127.0.0.1: the page can be installed, and once loaded it reloads and works offline', {engines: kChromium}, async () => {
  const session = await engine.open(server.url);
  const {page} = session;
  try {
    const cdp = await page.createCDPSession();
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).name, 'Qorvane');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    const asked = server.asked.length;
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1', {timeout: 30000});
    await roundTrip(session, '离线 offline');
    // The page came from what its service worker kept. Only the browser's
    // own check for a newer service worker (outside the page's emulated
    // network) may have reached the server.
    const reached = server.asked.slice(asked).filter((path) => path !== '/page/service-worker.js');
    assert.deepEqual(reached, [], 'the server was asked while offline');
    assert.deepEqual(session.errors, []);
    assert.deepEqual(await session.violations(), []);
  } finally {
    await page.setOfflineMode(false);
    await session.close();
  }
});

test('file://: no service worker and no manifest: the page is its one file', () =>
  withPage(fileUrl, async (s) => {
    await roundTrip(s, 'one file');
    // Firefox's WebDriver BiDi tells of no request for a file:// address,
    // not even the page's own: there it is the rest of what is asked for
    // (nothing) and the page's own head and registrations that are checked.
    const asked = (await s.pageRequests()).filter((url) => !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(asked, engine.name === 'firefox' ? [] : [fileUrl]);
    assert.equal(await s.evaluate(() => document.querySelector('link[rel="manifest"]') === null), true);
    const registrations = await s.evaluate(
      () => navigator.serviceWorker ? navigator.serviceWorker.getRegistrations().then((all) => all.length, () => 0) : 0);
    assert.equal(registrations, 0);
  }));

// ---- the run: node:test, the tests of the page's folder first, then one
// suite per engine, which starts the engine, runs its tests and closes it.
// PAGE_TESTS=words keeps only the tests whose names hold them (an engine
// left with none is not started); PAGE_ENGINES the engines named (a list
// split by commas).
const only = process.env.PAGE_TESTS;
const engines = process.env.PAGE_ENGINES ? process.env.PAGE_ENGINES.split(',') : kEngines;
// A test that waits for what never comes fails instead of holding up the run.
const kTestSeconds = 300;
const chosen = tests.filter((t) => !only || t.name.includes(only));
// A test marked as failing in this engine is node:test's todo: its failure
// is shown and not counted (summary.mjs counts it apart), and a pass is
// shown with a note that the mark should go.
const register = ({name, body, known}, engineName) => {
  const mark = known[engineName];
  it(name, {timeout: kTestSeconds * 1000, todo: mark}, async (t) => {
    await body();
    if (mark) t.diagnostic(`marked as failing for ${mark}; it passes now: take the mark away`);
  });
};
for (const t of chosen.filter((t) => !t.browser)) register(t, null);
for (const name of engines) {
  const mine = chosen.filter((t) => t.browser && t.engines.includes(name));
  if (mine.length === 0) continue;
  describe(name, () => {
    // An engine that does not start fails each of its tests.
    before(async () => {
      engine = await startEngine(name, scratch);
      const pageFolder = engine.pageFolder(folder);
      server.folder = pageFolder;
      fileUrl = pathToFileURL(join(pageFolder, 'index.html')).href;
    });
    after(async () => {
      const started = engine;
      engine = null;
      if (started) await started.close();
    });
    for (const t of mine) register(t, name);
  });
}
// node:test ends the run, and its reporters write their summaries, once
// nothing is left running; should a browser's driver leave something, the
// run is ended a minute after its last test, as failed.
const kLeftRunningSeconds = 60;
after(async () => {
  await server.close();
  rmSync(scratch, {recursive: true, force: true});
  setTimeout(() => {
    console.error(`page.test.mjs: something was left running ${kLeftRunningSeconds} s after the last test; ending the run`);
    process.exit(1);
  }, kLeftRunningSeconds * 1000).unref();
});
