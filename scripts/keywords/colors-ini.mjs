// Writes data/colors.ini, section "NameToColor": every CSS colour name with its six hex digits
// in upper case (no "#"), one "name=RRGGBB" line each, sorted by name. The names come from the
// package pinned in package.json beside this script:
//     cd scripts/keywords && npm ci && node colors-ini.mjs
import { writeFileSync } from 'node:fs';
import colors from 'color-name';

const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');
const lines = Object.keys(colors)
    .sort()
    .map((name) => `${name}=${colors[name].map(hex).join('')}`);
writeFileSync(new URL('../../data/colors.ini', import.meta.url),
    ['[NameToColor]', ...lines, ''].join('\n'));
