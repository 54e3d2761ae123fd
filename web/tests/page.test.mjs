// The offline page in headless Chromium, from file:// and from a static
// server on 127.0.0.1: tokens exchanged with qorvane-cli both ways (typed
// texts and files), the known answers, wrong passwords, white space,
// refusals, the keyboard, accessible names, and no request outside the
// page's folder.
//   node page.test.mjs PAGE_FOLDER QORVANE_CLI
// Ends with the line "N passed, N failed"; exits 1 when a test failed.
import assert from 'node:assert/strict';
import {readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {cli, kDecryptFailed, launch, PageSession, scratchFolder, serve} from './browser.mjs';

const [folderArgument, cliArgument] = process.argv.slice(2);
if (!folderArgument || !cliArgument) {
  console.error('usage: node page.test.mjs PAGE_FOLDER QORVANE_CLI');
  process.exit(2);
}
const folder = resolve(folderArgument);
const qorvaneCli = resolve(cliArgument);
const fileUrl = pathToFileURL(join(folder, 'index.html')).href;
const scratch = scratchFolder();
const browser = await launch(scratch);
const server = await serve(folder);

const tests = [];
const test = (name, body) => tests.push({name, body});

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
  const session = await PageSession.open(browser, url, scratch);
  try {
    await body(session);
    assert.deepEqual(session.errors, [], 'the page reported errors');
    assert.deepEqual(await session.violations(), [], 'the page broke its Content-Security-Policy');
  } finally {
    await session.close();
  }
}

function file(name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return path;
}

for (const [where, url] of [['file://', fileUrl], ['127.0.0.1', () => server.url]]) {
  const at = () => (typeof url === 'function' ? url() : url);

  test(`${where}: the page is in Chinese and every control is found by its accessible name`, () =>
    withPage(at(), async (s) => {
      assert.equal(await s.page.evaluate(() => document.documentElement.lang), 'zh-CN');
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
    assert.equal(await (await s.button('保存结果…')).evaluate((b) => b.disabled), true);
  }));

test('file://: keyboard only: Tab to the boxes, Ctrl+E and Ctrl+D from anywhere', () =>
  withPage(fileUrl, async (s) => {
    const focused = () => s.page.evaluate(() => document.activeElement.labels?.[0]?.textContent ?? '');
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), '正文或密匙：');
    await s.page.keyboard.type('键盘 only');
    await s.page.keyboard.press('Enter');
    await s.page.keyboard.type('line two');
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), '加密密码：');
    await s.page.keyboard.type('kb');
    await s.chord('KeyE');
    const token = await s.value('结果：');
    assert.equal(cli(qorvaneCli, ['decrypt'], token, 'kb').stdout.toString(), '键盘 only\r\nline two');
    // Ctrl+D with the focus on the result box: the token goes back into the first box first.
    await s.setText('正文或密匙：', token);
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), '结果：');
    await s.chord('KeyD');
    assert.equal(await s.value('结果：'), '键盘 only\nline two');
    // The keys are the page's: the browser's own action does not happen.
    const prevented = await s.page.evaluate(() => {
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
    assert.match(await s.page.$eval('#result-note', (note) => note.textContent), /共 2,160,020 字节/);
    assert.deepEqual(cli(qorvaneCli, ['decrypt'], token.bytes, 'long').stdout, text);
    // What the page hands the clipboard (headless Chromium lets no page read
    // its clipboard back, so the hand-over itself is watched).
    await s.page.evaluate(() => {
      navigator.clipboard.writeText = async (text) => { window.__copied = text; };
    });
    await (await s.button('复制结果')).click();
    await s.page.waitForFunction(() => document.getElementById('status').textContent === '结果已复制');
    assert.equal(await s.page.evaluate(() => window.__copied), token.bytes.toString());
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
    const cases = [
      ['as made', token, text],
      ['wrapped', token.match(/.{1,76}/g).join('\r\n') + '\r\n', text],
      ['a cut ideographic space', token.slice(0, -(tail - 1)) + '\u3000' + token.slice(-(tail - 1)), text],
      ['followed by more white space than its end', token + ' '.repeat(tail + 100), text],
      ['damaged far from its end', damaged, null],
      ['a foreign byte far from its end', token.slice(0, 10) + 'G' + token.slice(10), null],
      ['a foreign byte near its end', token.slice(0, -10) + '\u00e9' + token.slice(-9), null],
      ['a foreign byte in its middle', token.slice(0, token.length / 2) + '\0' + token.slice(token.length / 2), null],
      ['no-break spaces in its middle', token.slice(0, 200001) + '\u00a0\u00a0' + token.slice(200001), text],
      ['a byte order mark', '\ufeff' + token, text],
      ['a digit short', token.slice(0, -1), null],
      ['two digits short', token.slice(0, -2), null],
      ['an empty file', '', null],
      ['one digit', 'A', null],
      ['white space only', ' \r\n'.repeat(30000), null],
    ];
    for (const [what, content, opens] of cases) {
      await s.click('移除文件');
      await s.openFile(file('pieces.token.txt', content));
      await s.press('解密');
      if (opens) {
        assert.deepEqual((await s.save()).bytes, opens, what);
      } else {
        assert.equal(await s.value('结果：'), kDecryptFailed, what);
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
    await s.setText('正文或密匙：', token);
    await s.press('解密');
    assert.deepEqual((await s.save()).bytes, Buffer.from(crlf(text)));
  }));

test('file://: a dropped file is opened like a chosen one', () =>
  withPage(fileUrl, async (s) => {
    const made = cli(qorvaneCli, ['encrypt'], Buffer.from('拖进来的 file\n'), 'drop');
    await s.page.evaluate((token) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([token], 'dropped.token.txt'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, made.stdout.toString());
    await s.page.waitForFunction(() => !document.getElementById('file-line').hidden);
    await s.setText('加密密码：', 'drop');
    await s.press('解密');
    assert.equal(await s.value('结果：'), '拖进来的 file\n');
  }));

test('file://: the page asks for nothing outside its folder, and its policy blocks any request', () =>
  withPage(fileUrl, async (s) => {
    await s.setText('正文或密匙：', 'x');
    await s.press('加密');
    const outside = s.requests.filter((url) => url !== fileUrl && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepEqual(outside, []);
    const before = server.asked.length;
    const fetched = await s.page.evaluate((url) => fetch(url).then(() => 'fetched', () => 'blocked'), server.url);
    assert.equal(fetched, 'blocked');
    assert.equal(server.asked.length, before, 'the server was reached');
    // That one breach, and the browser's words on it, were the test's own.
    await s.page.evaluate(() => { window.__violations = []; });
    s.errors.length = 0;
  }));

test('127.0.0.1: the server is asked for the page, its manifest and its service worker, nothing else', async () => {
  const before = server.asked.length;
  await withPage(server.url, async (s) => {
    await s.setText('正文或密匙：', 'served');
    await s.press('加密');
    await s.setText('正文或密匙：', await s.value('结果：'));
    await s.press('解密');
    assert.equal(await s.value('结果：'), 'served');
  });
  const asked = new Set(server.asked.slice(before));
  assert.ok(asked.has('/page/'));
  for (const path of asked) assert.ok(['/page/', '/page/manifest.webmanifest', '/page/service-worker.js'].includes(path), path);
});

test('the page\'s folder weighs at most 400 KB: the page, its manifest and its service worker', () => {
  const names = readdirSync(folder).sort();
  assert.deepEqual(names, ['index.html', 'manifest.webmanifest', 'service-worker.js']);
  const size = names.reduce((sum, name) => sum + statSync(join(folder, name)).size, 0);
  assert.ok(size <= 400 * 1024, `${size} bytes`);
});

// ---- the core's loading, its two builds, the page kept offline -------------

// A page whose every error is caught, its worker's included: Chromium tells
// of a worker's blocked requests and failed loads only in the worker
// target's log, which the DevTools protocol replays when it is enabled.
async function watchedPage(url) {
  const page = await browser.newPage();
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

for (const [where, url] of [['file://', () => fileUrl], ['127.0.0.1', () => server.url]]) {
  test(`${where}: the module loads with no error in the page or its worker (nothing fetched from a data: URL)`,
       async () => {
    const {page, errors} = await watchedPage(url());
    try {
      // Errors written while the worker warms up count too.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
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
      assert.equal(await s.page.evaluate(() => document.documentElement.dataset.core), core, address);
      await roundTrip(s, '两种模块 both builds 😀');
    });
  }
});

// The main table of texts, known answers and files, with the plain core.
{
  const plain = fileUrl + '?core=plain';
  for (const [what, text] of texts) {
    test(`file://, plain core: a typed text (${what}) and qorvane-cli's token of it go both ways`, () =>
      withPage(plain, async (s) => {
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
    withPage(plain, async (s) => {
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

test('127.0.0.1: the page can be installed, and once loaded it reloads and works offline', async () => {
  const session = await PageSession.open(browser, server.url, scratch);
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
    assert.deepEqual(s.requests.filter((url) => !url.startsWith('blob:') && !url.startsWith('data:')), [fileUrl]);
    assert.equal(await s.page.$('link[rel="manifest"]'), null);
    const registrations = await s.page.evaluate(
      () => navigator.serviceWorker ? navigator.serviceWorker.getRegistrations().then((all) => all.length, () => 0) : 0);
    assert.equal(registrations, 0);
  }));

// PAGE_TESTS=words in the environment runs only the tests whose names hold them.
const only = process.env.PAGE_TESTS;
// A test that waits for what never comes fails instead of holding up the run.
const kTestSeconds = 300;
const inTime = (body) => {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no end after ${kTestSeconds} s`)), kTestSeconds * 1000);
  });
  return Promise.race([body(), late]).finally(() => clearTimeout(timer));
};
let passed = 0, failed = 0;
for (const {name, body} of tests.filter((t) => !only || t.name.includes(only))) {
  try {
    await inTime(body);
    ++passed;
    console.log(`ok   ${name}`);
  } catch (error) {
    ++failed;
    console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').slice(0, 6).join('\n     ')}`);
  }
}
await browser.close();
await server.close();
rmSync(scratch, {recursive: true, force: true});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
