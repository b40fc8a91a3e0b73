// Writes the attribute lines of the SVG element sections of a markup definitions file (the
// elements its "%svgtags" lists) from the npm package svg-element-attributes: the attributes
// every SVG element has go to the section "#svgglobal", which each element includes with the
// event attributes ("#events"); an element's own attributes follow, sorted, with the kind of
// value each takes where it is known ("<color>", "<url>", a list of keywords), else "<text>".
// The sections of the names HTML has too (a, script, style, title) keep their HTML attributes;
// "%endtag" lines and every other section stay as they are.
//     node make-svgattrs.mjs "../../data/mldefs/HTML 5.ini"
import {readFileSync, writeFileSync} from 'node:fs';
import {svgElementAttributes} from 'svg-element-attributes';

const file = process.argv[2];
if (!file) {
  console.error('usage: node make-svgattrs.mjs FILE');
  process.exit(2);
}

const units = 'userSpaceOnUse|objectBoundingBox';
const valueTypes = {
  'fill': '<color>', 'stroke': '<color>', 'stop-color': '<color>', 'flood-color': '<color>',
  'lighting-color': '<color>', 'color': '<color>',
  'href': '<url>', 'xlink:href': '<url>',
  'class': '<class>', 'style': '<style>', 'font-family': '<font>',
  'fill-rule': 'nonzero|evenodd', 'clip-rule': 'nonzero|evenodd',
  'stroke-linecap': 'butt|round|square',
  'stroke-linejoin': 'miter|miter-clip|round|bevel|arcs',
  'text-anchor': 'start|middle|end',
  'visibility': 'visible|hidden|collapse',
  'display': 'inline|block|none|contents',
  'overflow': 'visible|hidden|scroll|auto',
  'vector-effect': 'none|non-scaling-stroke|non-scaling-size|non-rotation|fixed-position',
  'pointer-events': 'auto|none|visiblePainted|visibleFill|visibleStroke|visible|painted|fill|stroke|all',
  'shape-rendering': 'auto|optimizeSpeed|crispEdges|geometricPrecision',
  'text-rendering': 'auto|optimizeSpeed|optimizeLegibility|geometricPrecision',
  'image-rendering': 'auto|optimizeSpeed|optimizeQuality',
  'dominant-baseline': 'auto|text-bottom|alphabetic|ideographic|middle|central|mathematical|hanging|text-top',
  'preserveAspectRatio': 'none|xMinYMin|xMidYMin|xMaxYMin|xMinYMid|xMidYMid|xMaxYMid|xMinYMax|xMidYMax|xMaxYMax',
  'gradientUnits': units, 'clipPathUnits': units, 'maskUnits': units,
  'maskContentUnits': units, 'patternUnits': units, 'patternContentUnits': units,
  'filterUnits': units, 'primitiveUnits': units, 'markerUnits': 'strokeWidth|userSpaceOnUse',
  'spreadMethod': 'pad|reflect|repeat',
  'lengthAdjust': 'spacing|spacingAndGlyphs',
  'fill-opacity': '<number>', 'stroke-opacity': '<number>', 'opacity': '<number>',
  'stop-opacity': '<number>', 'flood-opacity': '<number>',
  'tabindex': '<number>', 'id': '<text>',
};
const typeOf = (name) => valueTypes[name] ?? '<text>';

const lines = readFileSync(file, 'utf8').split(/\r?\n/);
const sections = new Map();
let current = null;
for (const line of lines) {
  const m = /^\[(.*)\]$/.exec(line);
  if (m) {
    current = m[1];
    sections.set(current, []);
  } else if (current !== null && line.trim() !== '') {
    sections.get(current).push(line);
  }
}
const svgTags = sections.get('%svgtags') ?? [];
const htmlTags = new Set((sections.get('%tags') ?? []).map((t) => t.toLowerCase()));

// One spelling per name: SVG is case-sensitive and writes "viewBox", not "viewbox".
function distinct(names) {
  const seen = new Map();
  for (const n of names) {
    const key = n.toLowerCase();
    if (!seen.has(key) || /[A-Z]/.test(n))
      seen.set(key, n);
  }
  return [...seen.values()].sort((a, b) => a.localeCompare(b, 'en', {sensitivity: 'base'}));
}

const global = distinct(svgElementAttributes['*']);
const globalSet = new Set(global.map((n) => n.toLowerCase()));
const written = new Map();
written.set('#svgglobal', global.map((n) => `${n}=${typeOf(n)}`));
for (const tag of svgTags) {
  if (htmlTags.has(tag.toLowerCase()) && tag !== 'svg')
    continue;
  const own = distinct(svgElementAttributes[tag] ?? [])
    .filter((n) => !globalSet.has(n.toLowerCase()));
  const endtag = (sections.get(tag) ?? []).filter((l) => l.startsWith('%endtag='));
  written.set(tag, [...endtag, '#svgglobal', '#events', ...own.map((n) => `${n}=${typeOf(n)}`)]);
}

// The file again: written sections replaced in place, "#svgglobal" after "#events".
const out = [];
current = null;
let skipping = false;
for (const line of lines) {
  const m = /^\[(.*)\]$/.exec(line);
  if (m) {
    current = m[1];
    if (current === '#svgglobal') {
      skipping = true;
      continue;
    }
    skipping = written.has(current);
    out.push(line);
    if (skipping)
      out.push(...written.get(current), '');
    continue;
  }
  if (skipping)
    continue;
  if (current === '#events' && line.trim() === '' && written.has('#svgglobal')) {
    out.push('', '[#svgglobal]', ...written.get('#svgglobal'));
    written.delete('#svgglobal');
  }
  out.push(line);
}
while (out.length && out[out.length - 1] === '')
  out.pop();
writeFileSync(file, out.join('\n') + '\n');
