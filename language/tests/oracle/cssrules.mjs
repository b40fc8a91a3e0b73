// Prints the rules of each CSS file as css-tree reads them, for the style sheet parser's oracle
// test: per file "# path", per rule "R\t<grouping at-rule>\t<selector source>", then
// "D\tname\tvalue source" per declaration and "V\tdef|use\tname" per custom property, in
// source order. A rule nested in a rule follows it (after all of its declarations, those after
// the nested block too) with its selector resolved: each "&" stands for the parent's selector
// (a list of them in ":is()"), a selector without one is relative to it. A grouping at-rule
// nested in a rule whose block holds declarations gives a rule of the parent's selector under
// that at-rule. The nested rules are counted on the "N" line, the blocks of other at-rules on
// "A" lines.
import { readFileSync } from 'node:fs';
import { parse, walk } from 'css-tree';

const grouping = new RegExp('^(-(moz|webkit|o)-)?' +
    '(media|supports|document|keyframes|layer|container|scope|starting-style)$', 'i');
const oneLine = (s) => s.replace(/\s+/g, ' ').trim();

for (const file of process.argv.slice(2)) {
    const src = readFileSync(file, 'utf8');
    const ast = parse(src, { positions: true, parseCustomProperty: true });
    const out = [`# ${file}`];
    let nested = 0;
    const otherAtrules = {};
    const slice = (node) => src.slice(node.loc.start.offset, node.loc.end.offset);
    // The selector list cut at the commas outside parentheses.
    const pieces = (list) => {
        const out = [];
        let start = 0;
        for (let i = 0; i < list.length; ++i) {
            if (list[i] === '(') {
                const close = list.indexOf(')', i + 1);
                i = close < 0 ? list.length : close;
            } else if (list[i] === ',') {
                out.push(list.slice(start, i));
                start = i + 1;
            }
        }
        out.push(list.slice(start));
        return out;
    };
    const resolve = (parent, written) => {
        if (parent === null) return written;
        const p = pieces(parent).length > 1 ? `:is(${parent})` : parent;
        return pieces(written)
            .map((s) => s.trim())
            .filter((s) => s)
            .map((s) => (s.includes('&') ? s.split('&').join(p) : `${p} ${s}`))
            .join(', ');
    };
    const header = (node) => oneLine(src.slice(node.loc.start.offset, node.block.loc.start.offset));
    // The declarations of a block as lines.
    const declarations = (block) => {
        const out = [];
        block.children.forEach((d) => {
            if (d.type !== 'Declaration') return;
            const text = slice(d);
            const value = text.slice(text.indexOf(':') + 1).trim();
            walk(d.value, (n) => {
                if (n.type === 'Function' && n.name.toLowerCase() === 'var') {
                    const first = n.children.first;
                    if (first && first.type === 'Identifier' && first.name.startsWith('--'))
                        out.push(`V\tuse\t${first.name}`);
                }
            });
            if (d.property.startsWith('--')) out.push(`V\tdef\t${d.property}`);
            else out.push(`D\t${d.property}\t${oneLine(value)}`);
        });
        return out;
    };
    // The rules and grouping at-rules a block holds; Parent is the selector they nest in (null
    // at the top).
    const visitBlock = (block, group, parent) => {
        block.children.forEach((node) => {
            if (node.type === 'Atrule') {
                if (grouping.test(node.name) && node.block) {
                    // The source up to the block: css-tree's prelude location drops outer
                    // parentheses of a condition.
                    const h = header(node);
                    if (parent !== null) {
                        const own = declarations(node.block);
                        if (own.length > 0) out.push(`R\t${h}\t${parent}`, ...own);
                    }
                    visitBlock(node.block, h, parent);
                } else if (node.block && parent === null) {
                    otherAtrules[node.name] = (otherAtrules[node.name] || 0) + 1;
                }
            } else if (node.type === 'Rule') {
                if (parent !== null) ++nested;
                const selector = resolve(parent, oneLine(slice(node.prelude)));
                out.push(`R\t${group}\t${selector}`, ...declarations(node.block));
                visitBlock(node.block, group, selector);
            }
        });
    };
    visitBlock(ast, '', null);
    out.push(`N\t${nested}`);
    for (const [name, count] of Object.entries(otherAtrules)) out.push(`A\t${name}\t${count}`);
    process.stdout.write(out.join('\n') + '\n');
}
