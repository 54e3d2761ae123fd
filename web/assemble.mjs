// Puts the page together as one file: index.html with its style, its script
// and the worker's script (the WebAssembly module embedded in it) inline,
// and a Content-Security-Policy that allows exactly those and nothing from
// any network.
//   node web/assemble.mjs MODULE.js OUTPUT.html
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [moduleFile, output] = process.argv.slice(2);
if (!moduleFile || !output) {
  console.error('usage: node web/assemble.mjs MODULE.js OUTPUT.html');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');

const style = read('page.css');
const script = read('page.js');
const worker = readFileSync(moduleFile, 'utf8') + '\n' + read('worker.js');
// Inline, none of them may close its element early or open a comment there.
for (const [name, text] of [['page.css', style], ['page.js', script], ['the worker', worker]]) {
  if (/<\/(script|style)|<!--|<script/i.test(text)) {
    console.error(`${name} holds a sequence that would end its element in the page`);
    process.exit(1);
  }
}
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
// The module is compiled from the page's own bytes ('wasm-unsafe-eval'); the
// worker runs from a blob: made of them; the icon is an empty data: URL.
const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'worker-src blob:',
  'child-src blob:',  // the same, for browsers that predate worker-src
  'img-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = {'@CSP@': csp, '@STYLE@': style, '@SCRIPT@': script, '@WORKER@': worker};
const page = read('index.html').replace(/@(CSP|STYLE|SCRIPT|WORKER)@/g, (key) => fill[key]);
writeFileSync(output, page);
