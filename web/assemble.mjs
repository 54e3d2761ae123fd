// Puts the page together: index.html with its style, its script and the
// worker's script inline (the two WebAssembly modules embedded in it,
// deflated; both scripts opening with the values of web/values.mjs), and a
// Content-Security-Policy that allows exactly those and, when the page is
// served, its manifest and service worker from its own folder; beside it
// that manifest and that service worker. index.html alone is the whole page
// (from file:// it asks for nothing else).
//   node web/assemble.mjs SIMD_MODULE PLAIN_MODULE OUTPUT_FOLDER
// where each module is the path of its .js and .wasm without the suffix.
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {deflateRawSync} from 'node:zlib';

import * as values from './values.mjs';

const [simdModule, plainModule, output] = process.argv.slice(2);
if (!simdModule || !plainModule || !output) {
  console.error('usage: node web/assemble.mjs SIMD_MODULE PLAIN_MODULE OUTPUT_FOLDER');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');
const fail = (message) => {
  console.error(`assemble: ${message}`);
  process.exit(1);
};

// Each module's bytes deflated, checked to inflate back to them through the
// page's own inflater.
const inflater = read('inflate.js');
const inflate = new Function(`${inflater}\nreturn inflate;`)();
const modules = {};
const loaders = {};
for (const [name, path] of [['simd', simdModule], ['plain', plainModule]]) {
  const bytes = readFileSync(`${path}.wasm`);
  const deflated = deflateRawSync(bytes, {level: 9});
  if (Buffer.compare(Buffer.from(inflate(deflated, bytes.length)), bytes) !== 0) {
    fail(`the page's inflater does not give ${path}.wasm back`);
  }
  modules[name] = {size: bytes.length, deflated: deflated.toString('base64')};
  loaders[name] = readFileSync(`${path}.js`, 'utf8');
}
// Each module's loading script, in a scope of its own; one for both where
// they are the same.
const loader = (text) => `(function () {\n${text}\nreturn QorvaneCore;\n})()`;
const loading = loaders.simd === loaders.plain
  ? `const QorvaneCoreSimd = ${loader(loaders.simd)};\nconst QorvaneCorePlain = QorvaneCoreSimd;\n`
  : `const QorvaneCoreSimd = ${loader(loaders.simd)};\nconst QorvaneCorePlain = ${loader(loaders.plain)};\n`;

// The values the page's script and its worker's share with the module,
// which neither can import: an inline script, and a worker made of text.
const constant = (value) => typeof value === 'object' ? `Object.freeze(${JSON.stringify(value)})` : JSON.stringify(value);
const shared = Object.entries(values).map(([name, value]) => `const ${name} = ${constant(value)};\n`).join('');

const style = read('page.css');
const script = `'use strict';\n${shared}${read('page.js')}`;
const worker = `${loading}const kModules = ${JSON.stringify(modules)};\n${inflater}\n${shared}${read('worker.js')}`;
// Inline, none of them may close its element early or open a comment there.
for (const [name, text] of [['page.css', style], ['page.js', script], ['the worker', worker]]) {
  if (/<\/(script|style)|<!--|<script/i.test(text)) fail(`${name} holds a sequence that would end its element in the page`);
}
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
// The module is compiled from the page's own bytes ('wasm-unsafe-eval'); the
// worker runs from a blob: made of them; the icon is an empty data: URL.
// Served, the page's own folder gives its service worker and its manifest
// (whose icon is a data: URL too); from file:// the page asks for neither.
const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "worker-src blob: 'self'",
  "child-src blob: 'self'",  // the same, for browsers that predate worker-src
  "manifest-src 'self'",
  'img-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = {'@CSP@': csp, '@STYLE@': style, '@SCRIPT@': script, '@WORKER@': worker};
const page = read('index.html').replace(/@(CSP|STYLE|SCRIPT|WORKER)@/g, (key) => fill[key]);
writeFileSync(join(output, 'index.html'), page);

// The manifest: the window's name, icon and colours.
const icon = readFileSync(join(here, '..', 'src', 'app', 'qorvane.png'));
const manifest = {
  name: 'Qorvane',
  short_name: 'Qorvane',
  description: '离线加密页面：不连接网络，文本和密码不会离开这台设备。',
  lang: 'zh-CN',
  start_url: './',
  scope: './',
  display: 'standalone',
  background_color: '#f0f0f0',
  theme_color: '#f0f0f0',
  icons: [{src: `data:image/png;base64,${icon.toString('base64')}`, sizes: '256x256', type: 'image/png',
           purpose: 'any'}],
};
writeFileSync(join(output, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// The service worker, named after the page it keeps: a new page is a new
// worker, which the browser installs in place of the old.
const version = createHash('sha256').update(page).update(JSON.stringify(manifest)).digest('hex').slice(0, 16);
writeFileSync(join(output, 'service-worker.js'), read('service-worker.js').replace('@VERSION@', version));
