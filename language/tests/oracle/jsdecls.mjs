// The declarations a JavaScript parser finds in a script, for language_tests to compare the
// outline parser's item tree with. For every file named on the command line it prints a line
// "# FILE" and then one line per declaration:
//
//   KIND<TAB>NAME<TAB>LINE<TAB>OWNERS<TAB>FLAGS
//
// KIND is F for a named function, C for a named class, M for a method of a class, P for a
// field of a class, V for a name declared by var, let or const. A private name keeps its "#". LINE is the 1-based line of the name. OWNERS is the chain of
// owners from the innermost out, "|"-separated, each "name@line", ending with "-" for the
// program. The owner of a variable or function is the function around it; arrow functions are
// no owners (the outline parser makes no items of them, so their declarations belong to the
// function around them). An owner without a name of its own is named as the outline parser
// names it: after the variable, member or property it is assigned to, else "function" at the
// line of its keyword. A method's owner is its class. FLAGS: P for a name bound by a
// destructuring pattern, S when the innermost owner is a method written in the shorthand form
// of an object literal ("f() {}"), a digit run for the number of braces between the
// declaration and its owner's keyword (function bodies, blocks, object literals, class bodies,
// switch bodies), "o" when an owner is a member function of an object literal that is not
// assigned, more than one brace below its own owner, "a" when the innermost owner is a function
// assigned to a plain variable ("x = function"), "m" for a named function that is the value of
// a member of an object literal, followed by a sixth field: what that object is assigned to
// ("name@line", or "-"). Files are read as UTF-8; lines count line feeds.
//
//   node jsdecls.mjs FILE...
//
// Needs `npm ci` in this folder (scripts/install-deps.sh runs it).
import { readFileSync } from 'node:fs';
import { parse } from 'acorn';

const BRACED = new Set(['BlockStatement', 'ObjectExpression', 'ClassBody', 'SwitchStatement',
    'ObjectPattern', 'StaticBlock']);

function keyName(key, computed) {
    if (computed)
        return null;
    if (key.type === 'Identifier')
        return key.name;
    if (key.type === 'PrivateIdentifier')
        return `#${key.name}`;
    return null;
}

// How the outline parser names a function or class without a name of its own.
function ownerName(node, parent) {
    if (node.id)
        return [node.id.name, node.id.loc.start.line];
    if (parent) {
        if ((parent.type === 'MethodDefinition' || parent.type === 'PropertyDefinition' ||
            parent.type === 'Property') && parent.value === node) {
            const name = keyName(parent.key, parent.computed);
            if (name !== null && (parent.type !== 'Property' || parent.method ||
                parent.kind !== 'init' || parent.key.type === 'Identifier'))
                return [name, parent.key.loc.start.line];
        }
        if (parent.type === 'VariableDeclarator' && parent.init === node &&
            parent.id.type === 'Identifier')
            return [parent.id.name, parent.id.loc.start.line];
        if (parent.type === 'AssignmentExpression' && parent.right === node &&
            parent.operator === '=') {
            const left = parent.left;
            if (left.type === 'Identifier')
                return [left.name, left.loc.start.line];
            if (left.type === 'MemberExpression' && !left.computed)
                return [left.property.name, left.property.loc.start.line];
        }
    }
    return [node.type.startsWith('Class') ? 'class' : 'function', node.loc.start.line];
}

// The variable or member an object literal is assigned to, "name@line", else "-". Acorn
// keeps no parent links: the walk records them.
const parents = new WeakMap();
function holderName(property) {
    const object = parents.get(property);
    const holder = object && parents.get(object);
    if (holder && holder.type === 'VariableDeclarator' && holder.init === object &&
        holder.id.type === 'Identifier')
        return `${holder.id.name}@${holder.id.loc.start.line}`;
    if (holder && holder.type === 'AssignmentExpression' && holder.right === object) {
        const left = holder.left;
        if (left.type === 'Identifier')
            return `${left.name}@${left.loc.start.line}`;
        if (left.type === 'MemberExpression' && !left.computed)
            return `${left.property.name}@${left.property.loc.start.line}`;
    }
    return '-';
}

function boundNames(pattern, out) {
    switch (pattern.type) {
    case 'Identifier': out.push(pattern); break;
    case 'ObjectPattern':
        for (const p of pattern.properties)
            boundNames(p.type === 'RestElement' ? p.argument : p.value, out);
        break;
    case 'ArrayPattern':
        for (const e of pattern.elements)
            if (e)
                boundNames(e, out);
        break;
    case 'RestElement': boundNames(pattern.argument, out); break;
    case 'AssignmentPattern': boundNames(pattern.left, out); break;
    default: break;
    }
}

function collect(program) {
    const lines = [];
    // Owners: {key, shorthand, braces}, innermost last, the program ("-") first.
    const owners = [{key: '-', shorthand: false, deepMember: false, assigned: false, braces: 0}];
    const chain = () => owners.map(o => o.key).reverse().join('|');
    const top = () => owners[owners.length - 1];
    const braces = () => top().braces;

    function visit(node, parent) {
        if (!node || typeof node.type !== 'string')
            return;
        if (parent)
            parents.set(node, parent);
        let owner = null;
        const isFunction = node.type === 'FunctionDeclaration' ||
            node.type === 'FunctionExpression';
        const isClass = node.type === 'ClassDeclaration' || node.type === 'ClassExpression';
        if (isFunction || isClass) {
            const [name, line] = ownerName(node, parent);
            if (node.id) {
                // A named function that is the value of an object literal's member: "m" and
                // what the object is assigned to, which the outline parser makes its owner.
                let flags = (top().shorthand ? 'S' : '') + (top().deepMember ? 'o' : '') +
                    (top().assigned ? 'a' : '') + String(braces());
                if (isFunction && parent && parent.type === 'Property' && parent.value === node)
                    flags = 'm' + flags + '\t' + holderName(parent);
                lines.push([isClass ? 'C' : 'F', name, line, chain(), flags]);
            }
            else if (isClass && name !== 'class')
                lines.push(['C', name, line, chain(), String(braces())]);
            const member = isFunction && parent && parent.type === 'Property' &&
                parent.value === node;
            const shorthand = member && (parent.method || parent.kind !== 'init');
            // A member function of an object literal that is not assigned, more than one
            // brace below its owner: the outline parser makes no item of it.
            const deepMember = top().deepMember ||
                (member && !shorthand && holderName(parent) === '-' && braces() > 1);
            // Named after a plain variable it is assigned to ("x = function"): the outline
            // parser's item is the variable's, which may have been declared on another line.
            const assigned = !node.id && parent && parent.type === 'AssignmentExpression' &&
                parent.right === node && parent.left.type === 'Identifier';
            owner = {key: `${name}@${line}`, shorthand, deepMember, assigned, braces: 0};
            if (isClass) {
                for (const m of node.body.body) {
                    if (m.type !== 'MethodDefinition' && m.type !== 'PropertyDefinition')
                        continue;
                    const mname = keyName(m.key, m.computed);
                    if (mname !== null)
                        lines.push([m.type === 'MethodDefinition' ? 'M' : 'P', mname,
                            m.key.loc.start.line, `${owner.key}|${chain()}`, '0']);
                }
            }
        }
        if (node.type === 'VariableDeclaration') {
            for (const d of node.declarations) {
                const names = [];
                boundNames(d.id, names);
                const flags = (d.id.type === 'Identifier' ? '' : 'P') +
                    (top().shorthand ? 'S' : '') + (top().deepMember ? 'o' : '') +
                    (top().assigned ? 'a' : '') + String(braces());
                for (const id of names)
                    lines.push(['V', id.name, id.loc.start.line, chain(), flags]);
            }
        }
        if (owner)
            owners.push(owner);
        const counted = BRACED.has(node.type);
        if (counted)
            top().braces++;
        for (const key of Object.keys(node)) {
            if (key === 'loc' || key === 'type')
                continue;
            const value = node[key];
            if (Array.isArray(value))
                for (const child of value)
                    visit(child, node);
            else if (value && typeof value.type === 'string')
                visit(value, node);
        }
        if (counted)
            top().braces--;
        if (owner)
            owners.pop();
    }
    visit(program, null);
    return lines;
}

const files = process.argv.slice(2);
if (files.length === 0) {
    process.stderr.write('usage: node jsdecls.mjs FILE...\n');
    process.exit(2);
}
const out = [];
for (const file of files) {
    const source = readFileSync(file, 'utf8');
    let program;
    try {
        program = parse(source, {ecmaVersion: 'latest', sourceType: 'script', locations: true});
    } catch {
        program = parse(source, {ecmaVersion: 'latest', sourceType: 'module', locations: true});
    }
    out.push(`# ${file}`);
    for (const line of collect(program))
        out.push(line.join('\t'));
}
process.stdout.write(out.join('\n') + '\n');
