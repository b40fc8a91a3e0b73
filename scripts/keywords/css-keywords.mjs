// Writes the CSS word lists the highlighter's rule files are built from: every known property
// name (vendor-prefixed names left out: the program's own property list decides those at load
// time) and the named colours. The two packages are pinned in package.json beside this script:
//     cd scripts/keywords && npm ci && node css-keywords.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import colors from 'color-name';

const require = createRequire(import.meta.url);
const here = new URL('.', import.meta.url);
const props = require('known-css-properties').all.filter((p) => !p.startsWith('-'));
writeFileSync(new URL('css-properties.txt', here), [...new Set(props)].sort().join('\n') + '\n');
const names = Object.keys(colors).concat(['transparent', 'currentcolor']);
writeFileSync(new URL('css-colors.txt', here), [...new Set(names)].sort().join('\n') + '\n');
