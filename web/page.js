// The page: the window's three boxes and two buttons, a file chooser and a
// save button, over the WebAssembly core running in a Web Worker. The page
// never sends or fetches anything; its Content-Security-Policy forbids it.
// The codes of the worker's answers and kDecryptFailed come from
// web/values.mjs, just before this script.
'use strict';

(() => {
  // A result longer than this is not put into the result box whole: a text
  // area takes about a second to lay out a megabyte. The box then shows its
  // beginning, and 保存结果… and 复制结果 give all of it.
  const kWholeInBox = 1 << 20;
  const kShownBeginning = 1 << 13;
  // How a message begins when the page cannot do what was asked.
  const kCannot = {encrypt: '无法加密：', decrypt: '无法解密：'};
  const kLogPrefix = '加密：';

  const $ = (id) => document.getElementById(id);
  const input = $('input'), password = $('password'), resultBox = $('result');
  const resultNote = $('result-note'), log = $('log'), status = $('status');
  const fileLine = $('file-line'), fileName = $('file-name'), announcement = $('announcement');
  const buttons = {encrypt: $('encrypt'), decrypt: $('decrypt'), open: $('open'), clear: $('file-clear'),
                   save: $('save'), copy: $('copy')};
  const chooser = $('chooser');

  // The file whose bytes stand in for the first box, while one is open, and
  // the text typed there before it, which comes back when it is removed.
  let openFile = null;  // a File
  let typed = null;     // {value, selectionStart, selectionEnd, scrollTop}
  // The last result, whole: its bytes (UTF-8 text, or the token's ASCII).
  let result = null;    // {blob: Blob, name, token, text: the whole text when it is short, else null}
  // What the page is doing, in the status's words, while it encrypts,
  // decrypts or reads a file: a run owns the boxes' inputs and the open file
  // until it ends, and every other press meanwhile is told to wait.
  let busy = null;      // '正在加密…', '正在解密…', '正在读取文件…'

  // ---- the worker -------------------------------------------------------

  let worker = null;
  let ready = false;
  let nextId = 1;
  const waiting = new Map();
  const loadStarted = performance.now();
  // The files that running requests read, by request.
  const reading = new Map();

  // The worker uses the core built with WebAssembly's SIMD instructions
  // where the browser runs it right, else the plain one; "?core=plain" in
  // the page's address asks for the plain one (to try it where both run).
  const core = new URLSearchParams(location.search).get('core') === 'plain' ? 'plain' : 'best';

  function startWorker() {
    const source = $('worker-source').textContent;
    const url = URL.createObjectURL(new Blob([`const kCore = '${core}';\n`, source], {type: 'text/javascript'}));
    const started = new Worker(url);
    worker = started;
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => {
      const answer = event.data;
      if ('read' in answer) {
        readFor(started, answer);
        return;
      }
      if ('ready' in answer) {
        ready = answer.ready;
        if (!ready) {
          say('无法载入加密模块：' + answer.error);
        } else if (!document.documentElement.dataset.ready) {
          document.documentElement.dataset.core = answer.core;
          document.documentElement.dataset.readyMs = String(Math.round(performance.now() - loadStarted));
          document.documentElement.dataset.ready = '1';
          if (!busy) say('就绪');
        }
        return;
      }
      const settle = waiting.get(answer.id);
      waiting.delete(answer.id);
      if (settle) settle(answer);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failAll(event.message || '加密模块出错');
    };
  }

  // A worker whose module failed (out of memory, say) is replaced, so that
  // the next click starts afresh.
  function failAll(message) {
    for (const settle of waiting.values()) settle({error: message});
    waiting.clear();
    restartWorker();
  }

  function restartWorker() {
    worker.terminate();
    ready = false;
    startWorker();
  }

  // A file is read here, on the page's side (WebKit lets no worker read a
  // file of a file:// page), a range at a time as the worker asks, and its
  // bytes are transferred to the worker, not copied.
  function readFor(target, {id, read, start, end}) {
    const file = reading.get(id);
    const done = file ? file.slice(start, end).arrayBuffer() : Promise.reject(new Error('文件已不在'));
    done.then((bytes) => target.postMessage({read, bytes}, [bytes]),
              (error) => target.postMessage({read, error: String(error && error.message || error)}));
  }

  function ask(request, file) {
    return new Promise((resolve) => {
      request.id = nextId++;
      if (file) {
        request.size = file.size;
        reading.set(request.id, file);
      }
      waiting.set(request.id, (answer) => {
        reading.delete(request.id);
        resolve(answer);
      });
      worker.postMessage(request);
    });
  }

  // ---- showing results --------------------------------------------------

  function say(text) { status.textContent = text; }

  // The buttons stay where they are and keep the focus while the page is
  // busy (aria-disabled, not disabled); a press then says why it does
  // nothing.
  function setBusy(what) {
    busy = what;
    for (const button of Object.values(buttons)) {
      if (what) {
        button.setAttribute('aria-disabled', 'true');
      } else {
        button.removeAttribute('aria-disabled');
      }
    }
    // Only the result box is marked busy: the status, a live region, must
    // still be spoken while the page works (a refused press says why there).
    if (what) {
      resultBox.setAttribute('aria-busy', 'true');
    } else {
      resultBox.removeAttribute('aria-busy');
    }
  }

  // A press while the page is busy: nothing is done, and the status says
  // what it waits for (`action` is what was asked, `left` what was not taken).
  function refuseWhileBusy(action, left = '') {
    say(`${busy}，请等它完成再${action}${left}。`);
  }

  // What a screen reader is told after a run, as the window tells it: the
  // result box's caption and the result, or for a long result its length
  // and beginning.
  const kSpokenWhole = 200;
  const kSpokenStart = 40;
  function announceResult() {
    const text = resultBox.value;
    let spoken = text;
    if (result && result.blob.size > kWholeInBox) {
      // Only the beginning is in the box: a token's length is its bytes',
      // a text's is told in bytes.
      spoken = `共 ${result.blob.size} ${result.token ? '个字符' : '字节'}，开头是 ${beginning(text)}……`;
    } else if (text.length > kSpokenWhole) {
      spoken = `共 ${text.length} 个字符，开头是 ${beginning(text)}……`;
    }
    // A new text node each time, so that the same result twice is told twice.
    announcement.replaceChildren(document.createTextNode('结果：' + spoken));
  }

  function beginning(text) {
    const end = kSpokenStart - (/[\uD800-\uDBFF]/.test(text.charAt(kSpokenStart - 1)) ? 1 : 0);
    return text.slice(0, end);
  }

  // A file's UTF-8 text: all of it when it is short, else its beginning
  // (a character cut at the end is left out) followed by an ellipsis.
  async function textOf(blob) {
    if (blob.size <= kWholeInBox) return blob.text();
    const beginning = await blob.slice(0, kShownBeginning).arrayBuffer();
    return new TextDecoder('utf-8').decode(beginning, {stream: true}) + '…';
  }

  // Shows a result in the result box: whole when it is short, else its
  // beginning with a note of its length.
  function showResult(blob, shown, name, token) {
    result = {blob, name, token, text: blob.size <= kWholeInBox ? shown : null};
    buttons.save.disabled = false;
    buttons.copy.disabled = false;
    resultBox.value = shown;
    if (blob.size <= kWholeInBox) {
      hideNote();
    } else {
      resultNote.textContent = `结果共 ${blob.size.toLocaleString('zh-CN')} 字节，这里只显示开头；` +
                               '「保存结果…」和「复制结果」给出全部。';
      resultNote.hidden = false;
      resultBox.setAttribute('aria-describedby', 'result-note');
    }
  }

  function showMessage(text) {
    result = null;
    buttons.save.disabled = true;
    buttons.copy.disabled = true;
    resultBox.value = text;
    hideNote();
  }

  // A box describes itself by a note only while the note is shown.
  function hideNote() {
    resultNote.hidden = true;
    resultNote.textContent = '';
    resultBox.removeAttribute('aria-describedby');
  }

  function codeOf(character) {
    return 'U+' + character.toString(16).toUpperCase().padStart(4, '0');
  }

  // The window's refusal messages; a file's text also says at which byte.
  function refusalMessage(refusal, fromFile) {
    const inFile = fromFile && refusal.where === kWhere.inText;
    if (inFile && refusal.reason === kRefusalReason.malformed) {
      const hex = refusal.character.toString(16).toUpperCase().padStart(2, '0');
      return kCannot.encrypt + `文件第 ${refusal.offset + 1} 个字节 0x${hex} 不是 UTF-8 文本。`;
    }
    const what = refusal.where === kWhere.inPassword ? '密码' : '正文';
    const where = `${what}第 ${refusal.index + 1} 个字符` + (inFile ? `（文件第 ${refusal.offset + 1} 个字节）` : '');
    const code = codeOf(refusal.character);
    const why = {
      [kRefusalReason.notInCodePage]: `${where} ${code} 不能用代码页 936 或 GB18030 表示。`,
      [kRefusalReason.zeroCharacter]: `${where}是空字符 U+0000。`,
      [kRefusalReason.malformed]: `${where} ${code} 是不成对的代理项。`,
    }[refusal.reason];
    return why === undefined ? kCannot.encrypt.slice(0, -1) + '。' : kCannot.encrypt + why;
  }

  // A token file that is no token, named as qorvane-cli names it: what it
  // holds that no token holds (a character by its code point, else the
  // byte), and where.
  function notATokenMessage(notToken, name) {
    const file = `${kCannot.decrypt}文件 ${name} 不是密匙：`;
    switch (notToken.reason) {
      case kNotATokenReason.foreignByte: {
        const hex = notToken.byte.toString(16).toUpperCase().padStart(2, '0');
        const shown = notToken.byte > 0x20 && notToken.byte < 0x7F ? `（${String.fromCharCode(notToken.byte)}）` : '';
        const what = notToken.character !== null ? codeOf(notToken.character) : `0x${hex}${shown}`;
        return file + `第 ${notToken.at + 1} 个字节是 ${what}，而密匙只含十六进制数字和空白。`;
      }
      case kNotATokenReason.empty: return file + '文件是空的。';
      case kNotATokenReason.noDigits: return file + '其中没有十六进制数字。';
      case kNotATokenReason.oddDigits:
        return file + `其中的十六进制数字是奇数个（${notToken.at} 个），而密匙每个字节是两个数字。`;
    }
    return file.slice(0, -1) + '。';
  }

  function logToken(blob, shown) {
    const length = blob.size <= kWholeInBox ? '' : `（共 ${blob.size.toLocaleString('zh-CN')} 个字符）`;
    log.value += kLogPrefix + shown + length + '\n';
    log.scrollTop = log.scrollHeight;
  }

  // ---- the two buttons --------------------------------------------------

  function baseName(name) { return name.replace(/\.token\.txt$/i, '').replace(/\.txt$/i, ''); }

  async function run(operation) {
    if (busy) {
      refuseWhileBusy(operation === 'encrypt' ? '加密' : '解密');
      return;
    }
    setBusy(operation === 'encrypt' ? '正在加密…' : '正在解密…');
    say(busy);
    // The run's own inputs: the file stays open until it ends (移除文件
    // waits), and its result replaces the last one only then. Meanwhile the
    // result box shows nothing that could be taken for this run's result.
    const file = openFile;
    const fromFile = file !== null;
    result = null;
    resultBox.value = '';
    hideNote();
    const request = {operation, password: password.value, wholeInBox: kWholeInBox, shownBeginning: kShownBeginning};
    if (fromFile) {
      request.source = 'file';
    } else {
      request.source = 'typed';
      request.text = input.value;
    }
    try {
      const answer = await ask(request, file);
      if (answer.error) {
        // The module cannot be trusted after a failure (most likely the
        // browser gave it too little memory for a very large text): a new
        // worker takes the next click.
        const memory = /memory|abort|allocat/i.test(answer.error);
        showMessage(kCannot[operation] + (memory ? '文本太大，浏览器给的内存不够。' : answer.error));
        say('出错了');
        restartWorker();
        return;
      }
      const seconds = answer.milliseconds / 1000;
      document.documentElement.dataset.spent = JSON.stringify(answer.spent);
      if (operation === 'encrypt') {
        if (answer.status === kStatus.refused) {
          showMessage(refusalMessage(answer.refusal, fromFile));
          say('没有加密');
          return;
        }
        logToken(answer.result, answer.shown);
        showResult(answer.result, answer.shown, fromFile ? file.name + '.token.txt' : 'qorvane-token.txt', true);
        say(`已加密（${seconds.toFixed(2)} 秒）`);
      } else {
        if (answer.status === kStatus.notAToken) {
          showMessage(notATokenMessage(answer.notToken, file.name));
          say('没有解密');
          return;
        }
        if (answer.status !== kStatus.done) {
          showMessage(kDecryptFailed);
          say('解密失败');
          return;
        }
        showResult(answer.result, answer.shown, fromFile ? baseName(file.name) + '.txt' : 'qorvane-text.txt', false);
        say(`已解密（${seconds.toFixed(2)} 秒）`);
      }
    } finally {
      setBusy(null);
      announceResult();
      document.documentElement.dataset.runs = String(Number(document.documentElement.dataset.runs || 0) + 1);
    }
  }

  buttons.encrypt.addEventListener('click', () => run('encrypt'));
  buttons.decrypt.addEventListener('click', () => run('decrypt'));

  // Ctrl+E and Ctrl+D from anywhere in the page, before the browser's own
  // use of them (its search and bookmark keys); ⌘ on a Mac.
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
    const operation = event.code === 'KeyE' ? 'encrypt' : event.code === 'KeyD' ? 'decrypt' : null;
    if (!operation) return;
    event.preventDefault();
    event.stopPropagation();
    run(operation);
  }, true);

  // ---- files --------------------------------------------------------------

  // Opens a file in place of the first box. `others` are files that came
  // with it (dropped together) and are not opened: one file at a time.
  async function takeFile(file, others = []) {
    if (!file) return;
    const left = [file, ...others].map((f) => f.name).join('、');
    if (busy) {
      refuseWhileBusy('打开文件', `（${left} 没有打开）`);
      return;
    }
    setBusy('正在读取文件…');
    say(busy);
    // The page shows the file's beginning; the worker reads all of it.
    let shown;
    try {
      shown = await textOf(file);
    } catch (error) {
      say(`无法读取文件 ${file.name}：${error.message}`);
      return;
    } finally {
      setBusy(null);
    }
    if (openFile === null) {
      typed = {value: input.value, selectionStart: input.selectionStart, selectionEnd: input.selectionEnd,
               scrollTop: input.scrollTop};
    }
    openFile = file;
    input.value = shown;
    input.readOnly = true;
    fileName.textContent = `文件：${file.name}（${file.size.toLocaleString('zh-CN')} 字节）`;
    fileLine.hidden = false;
    input.setAttribute('aria-describedby', 'file-line');
    const notOpened = others.length === 0 ? ''
      : `。一次只能打开一个文件，${others.map((f) => f.name).join('、')} 没有打开`;
    say(`已打开文件 ${file.name}：按「加密」或「解密」${notOpened}`);
  }

  // Removes the open file: the first box holds again what was typed there
  // before it, with the caret where it was.
  function dropFile() {
    if (busy) {
      refuseWhileBusy('移除文件');
      return;
    }
    if (openFile === null) return;
    const name = openFile.name;
    openFile = null;
    input.readOnly = false;
    input.value = typed ? typed.value : '';
    input.removeAttribute('aria-describedby');
    fileLine.hidden = true;
    input.focus();
    if (typed) {
      input.setSelectionRange(typed.selectionStart, typed.selectionEnd);
      input.scrollTop = typed.scrollTop;
    }
    typed = null;
    say(`已移除文件 ${name}`);
  }

  buttons.open.addEventListener('click', () => {
    if (busy) {
      refuseWhileBusy('打开文件');
      return;
    }
    chooser.value = '';
    chooser.click();
  });
  chooser.addEventListener('change', () => takeFile(chooser.files[0], [...chooser.files].slice(1)));
  buttons.clear.addEventListener('click', dropFile);

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer ? [...event.dataTransfer.files] : [];
    if (files.length > 0) takeFile(files[0], files.slice(1));
  });

  buttons.save.addEventListener('click', () => {
    if (busy) {
      refuseWhileBusy('保存结果');
      return;
    }
    if (!result) return;
    const url = URL.createObjectURL(result.blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = result.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say(`已保存为 ${result.name}`);
  });

  // The clipboard takes a write only within the click that asks for it
  // (WebKit refuses one that comes after any wait), so the write starts
  // here with what is at hand: a short result's text, or a long one's Blob,
  // which the clipboard reads itself. The status says whether it worked.
  function copyResult(copied) {
    const clipboard = navigator.clipboard;
    let writing = null;
    try {
      if (clipboard && clipboard.writeText && copied.text !== null) {
        writing = clipboard.writeText(copied.text);
      } else if (clipboard && clipboard.write && typeof ClipboardItem === 'function') {
        const item = new ClipboardItem({'text/plain': new Blob([copied.blob], {type: 'text/plain'})});
        writing = clipboard.write([item]);
      }
    } catch {
      writing = null;
    }
    // Without the clipboard's interface (an old browser, or no permission)
    // a short text goes through a selection instead.
    const bySelection = () => {
      if (copied.text === null) return false;
      const area = document.createElement('textarea');
      area.value = copied.text;
      document.body.append(area);
      area.select();
      let done = false;
      try {
        done = document.execCommand('copy');
      } catch {
        done = false;
      }
      area.remove();
      return done;
    };
    if (!writing) return Promise.resolve(bySelection());
    return writing.then(() => true, bySelection);
  }

  buttons.copy.addEventListener('click', () => {
    if (busy) {
      refuseWhileBusy('复制结果');
      return;
    }
    if (!result) return;
    copyResult(result).then((done) => {
      say(done ? '结果已复制' : '无法复制结果：浏览器不允许写入剪贴板。');
    });
  });

  startWorker();

  // Served from a web server, the page can be installed as an app and kept
  // for use offline: its manifest and its service worker lie beside it.
  // From file:// it is one file and asks for nothing.
  if (location.protocol === 'https:' || location.protocol === 'http:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.append(manifest);
    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('service-worker.js').catch(() => {
        // Without it the page works as before, online.
      });
    }
  }
})();
