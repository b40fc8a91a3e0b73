// Writes data/mldefs/"XHTML 1.0.ini", the markup definitions of the XHTML 1.0 document types
// (Strict, Transitional and Frameset all read it), from data/mldefs/"HTML 5.ini":
//   - the elements of XHTML 1.0 that HTML 5 still has keep their sections, less the attributes
//     HTML 5 added (the fixed lists below), plus the attributes XHTML 1.0 has and HTML 5 dropped;
//   - the elements HTML 5 dropped (font, center, frame ...) are written from the table below;
//   - every element that is not empty needs its end tag ("%endtag=1"), as XML wants;
//   - the shared groups "#global" and "#events" hold XHTML 1.0's core attributes and events;
//   - the SVG elements and the value types HTML 5 added are left out.
// Needs nothing but node:
//     node scripts/mldefs/make-xhtml.mjs                # rewrite
//     node scripts/mldefs/make-xhtml.mjs --check        # fail when the file differs
import { readFileSync, writeFileSync } from 'node:fs';

const here = new URL('.', import.meta.url);
const source = new URL('../../data/mldefs/HTML 5.ini', here);
const target = new URL('../../data/mldefs/XHTML 1.0.ini', here);
const check = process.argv.includes('--check');

// The elements of XHTML 1.0 Transitional and Frameset.
const elements = `a abbr acronym address applet area b base basefont bdo big blockquote body br
    button caption center cite code col colgroup dd del dfn dir div dl dt em fieldset font form
    frame frameset h1 h2 h3 h4 h5 h6 head hr html i iframe img input ins isindex kbd label legend
    li link map menu meta noframes noscript object ol optgroup option p param pre q s samp script
    select small span strike strong style sub sup table tbody td textarea tfoot th thead title tr
    tt u ul var`.split(/\s+/);

const globalAttrs = ['class=<class>', 'dir=ltr|rtl', 'id=<text>', 'lang=<text>', 'style=<style>',
    'title=<text>', 'xml:lang=<text>'];
const events = ['onclick', 'ondblclick', 'onkeydown', 'onkeypress', 'onkeyup', 'onmousedown',
    'onmousemove', 'onmouseout', 'onmouseover', 'onmouseup'].map((e) => `${e}=<event>`);

// Value types of HTML 5 narrowed to what XHTML 1.0 knows.
const types = {
    '<inputtype>': 'button|checkbox|file|hidden|image|password|radio|reset|submit|text',
    '<method>': 'get|post',
    '<rel>': 'alternate|stylesheet|start|next|prev|contents|index|glossary|copyright|chapter|section|subsection|appendix|help|bookmark',
    '<target>': '_blank|_self|_parent|_top',
    '<enctype>': 'application/x-www-form-urlencoded|multipart/form-data',
    '<scripttype>': 'text/javascript|text/ecmascript|text/vbscript',
    '<metaname>': 'author|copyright|description|generator|keywords|robots',
};

// Attributes HTML 5 added to the elements both have.
const html5Only = {
    a: 'download ping referrerpolicy',
    area: 'download ping rel referrerpolicy',
    body: 'onafterprint onbeforeprint onbeforeunload onhashchange onlanguagechange onmessage ' +
        'onoffline ononline onpagehide onpageshow onpopstate onstorage',
    button: 'form formaction formenctype formmethod formnovalidate formtarget popovertarget ' +
        'popovertargetaction command commandfor',
    fieldset: 'disabled form name',
    form: 'autocomplete novalidate rel',
    html: 'manifest',
    iframe: 'srcdoc sandbox allow allowfullscreen referrerpolicy loading',
    img: 'srcset sizes crossorigin referrerpolicy decoding loading fetchpriority',
    input: 'autocomplete dirname form formaction formenctype formmethod formnovalidate formtarget ' +
        'height list max min minlength multiple pattern placeholder popovertarget ' +
        'popovertargetaction required step width',
    link: 'as crossorigin disabled fetchpriority imagesizes imagesrcset integrity referrerpolicy ' +
        'sizes blocking color',
    meta: 'charset media',
    object: 'form',
    ol: 'reversed',
    script: 'nomodule async crossorigin integrity referrerpolicy blocking fetchpriority nonce',
    select: 'autocomplete form required',
    style: 'blocking nonce',
    textarea: 'autocomplete dirname form maxlength minlength placeholder required wrap',
};

const align = 'align=left|center|right|justify';
const cellAlign = ['align=left|center|right|justify|char', 'char=<text>', 'charoff=<text>',
    'valign=top|middle|bottom|baseline'];
const imgAlign = 'align=top|middle|bottom|left|right';
const focus = ['accesskey=<text>', 'tabindex=<number>', 'onfocus=<event>', 'onblur=<event>'];
const fieldEvents = ['onselect=<event>', 'onchange=<event>'];

// Attributes of XHTML 1.0 that HTML 5 dropped, by element.
const xhtmlOnly = {
    a: ['charset=<text>', 'coords=<text>', 'name=<text>', 'rev=<rel>',
        'shape=rect|circle|poly|default', ...focus],
    area: ['nohref=<boolean>', ...focus],
    body: ['onload=<event>', 'background=<imageurl>', 'bgcolor=<color>', 'text=<color>',
        'link=<color>', 'vlink=<color>', 'alink=<color>'],
    br: ['clear=left|all|right|none'],
    button: focus,
    caption: ['align=top|bottom|left|right'],
    col: [...cellAlign, 'width=<text>'],
    colgroup: [...cellAlign, 'width=<text>'],
    div: [align], p: [align],
    h1: [align], h2: [align], h3: [align], h4: [align], h5: [align], h6: [align],
    dl: ['compact=<boolean>'], menu: ['compact=<boolean>'],
    form: ['accept=<text>', 'onsubmit=<event>', 'onreset=<event>'],
    head: ['profile=<url>'],
    hr: ['align=left|center|right', 'noshade=<boolean>', 'size=<number>', 'width=<text>'],
    iframe: ['longdesc=<url>', 'frameborder=1|0', 'marginwidth=<number>',
        'marginheight=<number>', 'scrolling=yes|no|auto', imgAlign],
    img: ['longdesc=<url>', 'name=<text>', imgAlign, 'border=<number>', 'hspace=<number>',
        'vspace=<number>'],
    input: [...focus, ...fieldEvents, imgAlign, 'usemap=<text>'],
    label: ['accesskey=<text>', 'onfocus=<event>', 'onblur=<event>'],
    legend: ['accesskey=<text>', 'align=top|bottom|left|right'],
    li: ['type=disc|square|circle|1|a|A|i|I'],
    link: ['charset=<text>', 'rev=<rel>', 'target=<target>'],
    meta: ['scheme=<text>'],
    object: ['declare=<boolean>', 'classid=<url>', 'codebase=<url>', 'codetype=<text>',
        'archive=<text>', 'standby=<text>', 'usemap=<text>', 'tabindex=<number>', imgAlign,
        'border=<number>', 'hspace=<number>', 'vspace=<number>'],
    ol: ['compact=<boolean>'],
    pre: ['width=<number>', 'xml:space=preserve'],
    script: ['charset=<text>', 'xml:space=preserve'],
    select: ['tabindex=<number>', 'onfocus=<event>', 'onblur=<event>', 'onchange=<event>'],
    style: ['xml:space=preserve'],
    table: ['summary=<text>', 'width=<text>', 'border=<number>',
        'frame=void|above|below|hsides|lhs|rhs|vsides|box|border',
        'rules=none|groups|rows|cols|all', 'cellspacing=<text>', 'cellpadding=<text>',
        'align=left|center|right', 'bgcolor=<color>'],
    tbody: cellAlign, thead: cellAlign, tfoot: cellAlign,
    tr: [...cellAlign, 'bgcolor=<color>'],
    td: ['abbr=<text>', 'axis=<text>', 'scope=row|col|rowgroup|colgroup', ...cellAlign,
        'nowrap=<boolean>', 'bgcolor=<color>', 'width=<text>', 'height=<text>'],
    th: ['axis=<text>', ...cellAlign, 'nowrap=<boolean>', 'bgcolor=<color>', 'width=<text>',
        'height=<text>'],
    textarea: [...focus, ...fieldEvents],
    ul: ['compact=<boolean>', 'type=disc|square|circle'],
};

// The elements HTML 5 dropped: their end-tag kind and attribute lines.
const common = ['#global', '#events'];
const dropped = {
    acronym: [1, common],
    applet: [1, ['class=<class>', 'id=<text>', 'style=<style>', 'title=<text>',
        'codebase=<url>', 'archive=<text>', 'code=<text>', 'object=<text>', 'alt=<text>',
        'name=<text>', 'width,r=<text>', 'height,r=<text>', imgAlign, 'hspace=<number>',
        'vspace=<number>']],
    basefont: [0, ['id=<text>', 'size,r=<text>', 'color=<color>', 'face=<font>']],
    big: [1, common],
    center: [1, common],
    dir: [1, [...common, 'compact=<boolean>']],
    font: [1, ['class=<class>', 'dir=ltr|rtl', 'id=<text>', 'lang=<text>', 'style=<style>',
        'title=<text>', 'xml:lang=<text>', 'size=<text>', 'color=<color>', 'face=<font>']],
    frame: [0, ['class=<class>', 'id=<text>', 'style=<style>', 'title=<text>',
        'longdesc=<url>', 'name=<text>', 'src=<url>', 'frameborder=1|0',
        'marginwidth=<number>', 'marginheight=<number>', 'noresize=<boolean>',
        'scrolling=yes|no|auto']],
    frameset: [1, ['class=<class>', 'id=<text>', 'style=<style>', 'title=<text>',
        'rows=<text>', 'cols=<text>', 'onload=<event>', 'onunload=<event>']],
    isindex: [0, ['class=<class>', 'dir=ltr|rtl', 'id=<text>', 'lang=<text>', 'style=<style>',
        'title=<text>', 'xml:lang=<text>', 'prompt=<text>']],
    noframes: [1, common],
    param: [0, ['id=<text>', 'name=<text>', 'value=<text>', 'valuetype=data|ref|object',
        'type=<text>']],
    strike: [1, common],
    tt: [1, common],
};

// The sections of the HTML 5 file, in order, with their non-blank lines.
const sections = new Map();
let current = null;
for (const line of readFileSync(source, 'utf8').split(/\r?\n/)) {
    const m = /^\[(.*)\]$/.exec(line);
    if (m) sections.set((current = m[1]), []);
    else if (current !== null && line.trim() !== '') sections.get(current).push(line);
}

const nameOf = (line) => line.split('=')[0].replace(/,[rd]/g, '');
const fail = (what) => {
    console.error(`make-xhtml: ${what}`);
    process.exit(1);
};

const out = [
    '; Markup definitions of XHTML 1.0 (Strict, Transitional and Frameset): the elements, their',
    '; attributes and the kinds of the attribute values. Generated from "HTML 5.ini" by',
    '; scripts/mldefs/make-xhtml.mjs; do not edit by hand.',
    ';',
    '; %endtag of a tag section: 0 the element is empty (written "<br />"); 1 the end tag is',
    '; required, as for every other element of an XML document.',
    '',
    '[%types]',
];
const html5Types = sections.get('%types') ?? fail('"HTML 5.ini" has no %types');
for (const line of html5Types) {
    const name = nameOf(line);
    if (name in types) out.push(`${name}=${types[name]}`);
}
out.push('', '[%tags]', ...elements, '', '[#global]', ...globalAttrs, '', '[#events]', ...events);

for (const tag of elements) {
    let lines;
    if (tag in dropped) {
        const [endtag, attrs] = dropped[tag];
        lines = [`%endtag=${endtag}`, ...attrs];
    } else {
        const html5 = sections.get(tag) ?? fail(`"HTML 5.ini" has no section [${tag}]`);
        const drop = new Set((html5Only[tag] ?? '').split(' ').filter(Boolean));
        lines = [];
        for (const line of html5) {
            const name = nameOf(line);
            if (name === '%endtag') lines.push(Number(line.split('=')[1]) > 0 ? '%endtag=1' : '%endtag=0');
            else if (!drop.has(name)) lines.push(line);
        }
        for (const name of drop)
            if (!html5.some((l) => nameOf(l) === name)) fail(`[${tag}] has no attribute ${name} to drop`);
        const have = new Set(lines.map(nameOf));
        for (const line of xhtmlOnly[tag] ?? [])
            if (!have.has(nameOf(line))) lines.push(line);
    }
    out.push('', `[${tag}]`, ...lines);
}
const text = out.join('\n') + '\n';

// Every element listed has its section with an end-tag kind, and no section is left over.
const written = text.split('\n').filter((l) => /^\[[^%#]/.test(l)).map((l) => l.slice(1, -1));
if (written.join(' ') !== elements.join(' ')) fail('the sections differ from the element list');
const html5TypeNames = new Set(html5Types.map(nameOf));
for (const used of new Set(text.match(/<[a-z-]+>/g)))
    if (html5TypeNames.has(used) && !(used in types)) fail(`the type ${used} is used but not defined`);
for (const tag of Object.keys(xhtmlOnly))
    if (!elements.includes(tag)) fail(`${tag} is no XHTML 1.0 element`);

if (check) {
    if (readFileSync(target, 'utf8') !== text) fail('"XHTML 1.0.ini" differs; run without --check');
    console.log(`"XHTML 1.0.ini" is current (${elements.length} elements)`);
} else {
    writeFileSync(target, text);
}
