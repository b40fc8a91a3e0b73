// Writes data/cssdefs/"CSS Actual.ini", the CSS definitions of completion: the properties
// (known-css-properties, the list the highlighter's rules hold), each property's values from
// its value syntax in mdn-data (keywords and value types; a shorthand as "<mixed>" with its
// longhands as "sub1", "sub2" ...), the value types that expand to keywords ("%types") and the
// unit lists of the number picks ("%units"), and the groups the Inspector shows the properties
// in ("%groups", each property's "group": its first group in mdn-data, a vendor-prefixed one's
// from its unprefixed name, "Other" for the rest). For the CSS checker also the media types and
// the media features an "@media" query may name ("%media-types", "%media-features", the
// features from @mdn/browser-compat-data's css.at-rules.media, one name a line). A name that is
// no property but a descriptor of an at-rule ("src", "font-display" of "@font-face") takes the
// descriptor's syntax. Last come the reviewed hand fixes of overrides.ini here (values the
// packages miss, such as the prefixed keywords real style sheets still write).
//     node scripts/cssdefs/make-cssdefs.mjs OUT
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const known = require('known-css-properties').all;
const props = require('mdn-data/css/properties.json');
const syntaxes = require('mdn-data/css/syntaxes.json');
const atRules = require('mdn-data/css/at-rules.json');
const bcd = require('@mdn/browser-compat-data');

// Value types the list offers as picks (or leaves out), by the names the syntaxes use.
const direct = {
    'length': '<length>', 'number': '<number>', 'integer': '<number>', 'percentage': '<percentage>',
    'time': '<time>', 'angle': '<angle>', 'frequency': '<frequency>', 'resolution': '<resolution>',
    'flex': '<flex>', 'url': '<url>', 'gradient': '<gradient>',
    // The colour check knows hex, rgb() and hsl() texts and the colour file's names; the
    // system colours ("ButtonText", "Canvas", the deprecated "ThreeDFace") are keywords.
    'color': '<color>|currentColor|transparent|<named-color>|<system-color>|<deprecated-system-color>',
    'string': '<string>', 'custom-ident': '<ident>', 'dashed-ident': '<ident>', 'ident': '<ident>',
    // A shadow's colour may be a keyword the colour check does not know as a colour.
    'shadow': '<box-shadow>|currentColor|transparent',
    'shadow-t': '<text-shadow>|currentColor|transparent', 'family-name': '<font>',
    'image': '<imageurl>|<gradient>', 'length-percentage': '<length>|<percentage>',
    'alpha-value': '<number>|<percentage>', 'color-base': '<color>',
    'hex-color': '<color>',
    'line-width': '<length>|thin|medium|thick',
};

// The parts of a value syntax: keywords, "<type>" references, "<'property'>" references and
// the "/" between values ("<slash>"); function notations ("fit-content(...)", "scale3d(...)")
// and the text inside them are passed over.
function parts(syntax) {
    const out = [];
    let s = syntax;
    // Drop function notations with their arguments, innermost first.
    const fn = /[a-z-][a-z0-9-]*\([^()]*\)/i;
    for (let guard = 0; guard < 20 && fn.test(s); ++guard)
        s = s.replace(new RegExp(fn.source, 'gi'), ' ');
    const re =
        /<'([a-z-]+)'>|<([a-z-][a-z0-9-]*)(?:\(\))?(?:\s*\[[^\]]*\])?>|([a-zA-Z][a-zA-Z0-9-]*)|(\/)/g;
    let m;
    while ((m = re.exec(s)) !== null) {
        if (m[1]) out.push({ prop: m[1] });
        else if (m[2]) out.push({ type: m[2] });
        else if (m[3]) out.push({ keyword: m[3] });
        else out.push({ slash: true });
    }
    return out;
}

const types = new Map(); // "<name>" -> expansion
const building = new Set();

// The value list of a type: its direct mapping, or "<name>" defined in %types when its syntax
// expands to anything.
function typeValue(name) {
    if (direct[name]) return direct[name].split('|');
    const key = `<${name}>`;
    if (types.has(key)) return types.get(key) ? [key] : [];
    if (building.has(name) || !syntaxes[name]) return [];
    building.add(name);
    const list = expand(syntaxes[name].syntax);
    building.delete(name);
    types.set(key, list.length ? list.join('|') : '');
    return list.length ? [key] : [];
}

const propCache = new Map();
function propValue(name, depth = 0) {
    if (propCache.has(name)) return propCache.get(name);
    const p = props[name];
    if (!p || depth > 8) return [];
    propCache.set(name, []);
    const list = expand(p.syntax, depth + 1);
    propCache.set(name, list);
    return list;
}

function expand(syntax, depth = 0) {
    const out = [];
    const add = (v) => { if (v && !out.includes(v)) out.push(v); };
    for (const part of parts(syntax)) {
        if (part.keyword) add(part.keyword);
        else if (part.type) typeValue(part.type).forEach(add);
        else if (part.prop) propValue(part.prop, depth).forEach(add);
        else if (part.slash) add('<slash>');
    }
    return out;
}

// The colour names and the system colours are listed where a colour is.
typeValue('named-color');
typeValue('system-color');
typeValue('deprecated-system-color');

// The group of a property: an id made of its caption, and the caption without "CSS ".
function groupOf(name) {
    const dash = name.startsWith('-') ? name.indexOf('-', 1) : -1;
    const p = props[name] || (dash > 0 ? props[name.slice(dash + 1)] : undefined);
    const caption = p && p.groups && p.groups.length ? p.groups[0].replace(/^CSS /, '') : 'Other';
    return { id: caption.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, ''), caption };
}
// The hand fixes (overrides.ini beside this script): sections naming one or more properties
// (separated by blanks), each led by a comment line giving the reason, with the keys
// "syntax" (a value syntax in mdn-data's notation, for a name the packages give none),
// "like" (the property whose syntax the name takes: an old or prefixed name) and "add"
// (keywords or value types added to the values, "|"-separated). A name known-css-properties
// lacks joins "%properties" after its unprefixed name.
function readOverrides(file) {
    const fixes = new Map();
    let current = null;
    let reason = false;
    readFileSync(file, 'utf8').split('\n').forEach((raw, i) => {
        const line = raw.trim();
        const where = `overrides.ini:${i + 1}`;
        if (line.startsWith(';')) {
            reason = line.length > 1;
            return;
        }
        if (!line) return;
        const section = /^\[([^\]]+)\]$/.exec(line);
        if (section) {
            if (!reason) throw new Error(`${where}: an entry needs a comment line with its reason`);
            current = section[1].split(/\s+/).map((name) => {
                if (fixes.has(name)) throw new Error(`${where}: ${name} has a second entry`);
                const fix = {};
                fixes.set(name, fix);
                return fix;
            });
            reason = false;
            return;
        }
        const kv = /^(syntax|like|add)\s*=\s*(.+)$/.exec(line);
        if (!kv || !current) throw new Error(`${where}: not a section or a syntax/like/add line`);
        const [, key, value] = kv;
        if (key === 'like' && !props[value]) throw new Error(`${where}: no property ${value}`);
        current.forEach((fix) => { fix[key] = value; });
    });
    return fixes;
}
const fixes = readOverrides(new URL('overrides.ini', import.meta.url));

const names = [...known];
for (const name of fixes.keys()) {
    if (names.includes(name)) continue;
    const base = /^-[a-z]+-(.+)$/.exec(name);
    const at = base ? names.indexOf(base[1]) : -1;
    if (at < 0) throw new Error(`overrides.ini: ${name} is no property and names none`);
    names.splice(at + 1, 0, name);
}

const groups = new Map(); // id -> caption
for (const name of names) {
    const g = groupOf(name);
    groups.set(g.id, g.caption);
}

const out = [];
out.push('; CSS definitions of completion: the properties, their values and value types, and the');
out.push('; units of the number picks. Made by scripts/cssdefs/make-cssdefs.mjs from mdn-data and');
out.push('; known-css-properties, with the hand fixes of scripts/cssdefs/overrides.ini.');
out.push('', '[%properties]', ...names, '');
out.push('[%groups]');
// Sorted without regard to case by code units, not by the locale's collation, so that every node
// (and every ICU build and language setting under it) writes the same file.
const byCaption = (a, b) => {
    const x = a[1].toLowerCase(), y = b[1].toLowerCase();
    return x < y ? -1 : x > y ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0;
};
for (const [id, caption] of [...groups].sort(byCaption)) out.push(`${id}=${caption}`);
out.push('');
// A vendor-prefixed property mdn-data has no syntax for takes its unprefixed property's
// ("-webkit-transition" reads as "transition"), so the CSS checker does not refuse every value.
const unprefixed = (name) => {
    const m = /^-[a-z]+-(.+)$/.exec(name);
    return m && props[m[1]] ? m[1] : null;
};
// The descriptors of the at-rules ("src" of "@font-face", "size" of "@page"): the first at-rule
// in name order that has one gives its syntax.
const descriptors = new Map();
for (const rule of Object.keys(atRules).sort())
    for (const [name, d] of Object.entries(atRules[rule].descriptors || {}))
        if (d.syntax && !descriptors.has(name)) descriptors.set(name, d.syntax);
for (const name of names) {
    const fix = fixes.get(name) || {};
    const p = props[fix.like] || props[name] || props[unprefixed(name)];
    const syntax = fix.syntax || (p ? p.syntax : descriptors.get(name));
    let value = syntax ? expand(syntax) : [];
    if (fix.add) fix.add.split('|').forEach((v) => { if (!value.includes(v)) value.push(v); });
    if (name === 'font-family') value = ['<font>', ...value.filter(v => v !== '<font>')];
    const longhands = p && !fix.syntax && Array.isArray(p.computed)
        ? p.computed.filter(l => props[l]) : [];
    // Nothing to offer (no syntax, or one of functions and types the list leaves out): no value
    // line, so the CSS checker knows the name but has nothing to judge its value by.
    if (!value.length && !longhands.length) {
        out.push(`[${name}]`, `group=${groupOf(name).id}`, '');
        continue;
    }
    out.push(`[${name}]`);
    if (longhands.length) {
        out.push(`value=${['<mixed>', ...value].join('|')}`);
        longhands.forEach((l, i) => out.push(`sub${i + 1}=${l}, ${expand(props[l].syntax).join('|')}`));
    } else {
        out.push(`value=${value.join('|')}`);
    }
    out.push(`group=${groupOf(name).id}`);
    out.push('');
}
out.push('[%types]');
for (const [key, value] of [...types].sort()) if (value) out.push(`${key}=${value}`);
out.push('', '[%units]');
out.push('<number>=');
// The lengths of CSS Values 4 and Containment 3: the font-relative units and their root forms,
// the small, large and dynamic viewport units, the container query units, the absolute ones.
out.push('<length>=' + [
    'px', 'em', 'rem', '%', 'ex', 'rex', 'cap', 'rcap', 'ch', 'rch', 'ic', 'ric', 'lh', 'rlh',
    'vw', 'svw', 'lvw', 'dvw', 'vh', 'svh', 'lvh', 'dvh', 'vi', 'svi', 'lvi', 'dvi',
    'vb', 'svb', 'lvb', 'dvb', 'vmin', 'svmin', 'lvmin', 'dvmin', 'vmax', 'svmax', 'lvmax', 'dvmax',
    'cqw', 'cqh', 'cqi', 'cqb', 'cqmin', 'cqmax', 'cm', 'mm', 'Q', 'in', 'pt', 'pc',
].join('|'));
out.push('<time>=s|ms');
out.push('<angle>=deg|grad|rad|turn');
out.push('<frequency>=Hz|kHz');
out.push('<resolution>=dpi|dpcm|dppx|x');
out.push('<semitones>=st');
out.push('<decibel>=dB');
out.push('<flex>=fr');
// The media types of the current standard and the older ones that still parse as types.
out.push('', '[%media-types]');
out.push('all', 'print', 'screen', 'braille', 'embossed', 'handheld', 'projection', 'speech',
    'tty', 'tv');
// The features: entries that are feature names (the rest describe query syntax).
const notFeatures = new Set(['calc', 'nested-queries']);
out.push('', '[%media-features]');
for (const name of Object.keys(bcd.css['at-rules'].media).sort())
    if (/^-?[a-z][a-z0-9-]*$/.test(name) && !notFeatures.has(name)) out.push(name);
writeFileSync(process.argv[2], out.join('\n') + '\n');
