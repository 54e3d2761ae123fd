// Writes the C++ header of the codes in web/values.mjs, for the page's
// module: each table of whole numbers kName becomes `enum Name : int`, each
// of its keys key the enumerator kKey.
//   node web/values_header.mjs OUTPUT_HEADER
import {mkdirSync, writeFileSync} from 'node:fs';
import {dirname} from 'node:path';

import * as values from './values.mjs';

const [output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node web/values_header.mjs OUTPUT_HEADER');
  process.exit(2);
}
const capital = (name) => name[0].toUpperCase() + name.slice(1);
const enums = [];
for (const [table, codes] of Object.entries(values)) {
  if (typeof codes !== 'object') continue;
  const entries = Object.entries(codes);
  if (!/^k[A-Z]/.test(table) || !entries.every(([, code]) => Number.isInteger(code))) {
    console.error(`values_header: ${table} is not a table of whole numbers named kName`);
    process.exit(1);
  }
  const enumerators = entries.map(([key, code]) => `    k${capital(key)} = ${code},`);
  enums.push(`enum ${table.slice(1)} : int {\n${enumerators.join('\n')}\n};`);
}
const header = `// Made by web/values_header.mjs from web/values.mjs, which says what each
// code means; the page's scripts have the same values from there.
#pragma once

namespace qorvane::page {

${enums.join('\n\n')}

}  // namespace qorvane::page
`;
mkdirSync(dirname(output), {recursive: true});
writeFileSync(output, header);
