// Writes data/javascr.ini, the built-in objects of JavaScript and of the browser that script
// completion and hints know, from the declaration files lib.es5.d.ts and lib.dom.d.ts of the
// TypeScript package pinned in package.json beside this script:
//     bash scripts/jsdefs/make-javascr.sh
//
// Layout of the file:
//   [%SimpleSections] the flat sections the Language Browser lists beside its object tree
//   [%objects]      the global names: the constructors (Array, HTMLInputElement, ...), the global
//                   variables (window, document, localStorage, ...), functions and namespaces
//   [%objects_common] the global names the Language Browser's "JavaScript Common" set lists
//   [%inheritance]  Type=Parent: the one parent of a type, and aliases (localStorage=Storage,
//                   Image=HTMLImageElement, style=CSSStyleDeclaration, ...) whose own section
//                   is empty
//   [%keywords]     keyword=class, "expression" for the keywords an expression may start with
//   [%cssmapp]      styleProperty=css-property for the style properties written in camel case
//   [<Type>]        %type=0 for an object scripts use by its name (window, document, Math,
//                   localStorage), 1 for a type whose members are reached through instances
//                   (HTMLInputElement, Array, Event); then member=kind;bold;params;;;return;
//                   description: kind 0 property, 1 method, 2 event, 3 object (a property
//                   holding an object of a type with a section); bold 1, 0 for a deprecated
//                   member (plain in completion lists, left out of the Language Browser);
//                   params "(name: type, ...)" of methods; return the member's type as a
//                   section name where there is one ("String", "Array", "HTMLElement"), which
//                   the chain resolution follows.
//   [Global Functions] a flat section: the global functions of the language (parseInt, ...)
// A type has one parent: of the interfaces it extends the first that is a global constructor;
// the members of the others (mixins such as GlobalEventHandlers) are written into its section.
// The static members of a constructor (Array.isArray, Date.now) share the section of its
// instances. Option bags (interfaces of optional properties only) and event maps get no
// section. Section names compare without regard to case in the program, so two types that
// differ only in case stop the script.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import ts from 'typescript';

const require = createRequire(import.meta.url);
const libDir = path.dirname(require.resolve('typescript'));
const here = path.dirname(new URL(import.meta.url).pathname);

// The member-rule names of the chain resolution that are not type names of their own.
const memberAliases = {
    style: 'CSSStyleDeclaration',
    frame: 'HTMLFrameElement',
    form: 'HTMLFormElement',
    link: 'HTMLLinkElement',
    anchor: 'HTMLAnchorElement',
    TableRow: 'HTMLTableRowElement',
    TableCell: 'HTMLTableCellElement',
};

const maxDescription = 240;

// ---------------------------------------------------------------------------------------------
// Reading the declarations.

const interfaces = new Map(); // name -> { name, bases: [], members: [] (in order) }
const globalVars = new Map(); // name -> type node
const deprecatedVars = new Set(); // global variables marked deprecated (window.event)
const globalFunctions = new Map(); // name -> [declarations]
const namespaces = new Map(); // name -> { functions: Map, vars: Map }
const typeAliases = new Map(); // name -> type node (type WindowProxy = Window)

function nameOf(node) {
    if (!node || !node.name) return null;
    if (ts.isIdentifier(node.name) || ts.isPrivateIdentifier(node.name)) return node.name.text;
    if (ts.isStringLiteral(node.name)) return node.name.text;
    return null; // computed names ([Symbol.iterator])
}

function interfaceOf(name) {
    let i = interfaces.get(name);
    if (!i) {
        i = { name, bases: [], members: [], typeParams: new Set() };
        interfaces.set(name, i);
    }
    return i;
}

function readFile(file) {
    const text = readFileSync(path.join(libDir, file), 'utf8');
    const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
    for (const st of source.statements) {
        if (ts.isInterfaceDeclaration(st)) {
            const i = interfaceOf(st.name.text);
            for (const tp of st.typeParameters ?? []) i.typeParams.add(tp.name.text);
            for (const clause of st.heritageClauses ?? [])
                for (const t of clause.types)
                    if (ts.isIdentifier(t.expression) && !i.bases.includes(t.expression.text))
                        i.bases.push(t.expression.text);
            for (const m of st.members) i.members.push(m);
        } else if (ts.isVariableStatement(st)) {
            for (const d of st.declarationList.declarations) {
                if (!ts.isIdentifier(d.name)) continue;
                globalVars.set(d.name.text, d.type);
                if (isDeprecated(st)) deprecatedVars.add(d.name.text);
            }
        } else if (ts.isTypeAliasDeclaration(st) && !st.typeParameters) {
            typeAliases.set(st.name.text, st.type);
        } else if (ts.isFunctionDeclaration(st) && st.name) {
            const list = globalFunctions.get(st.name.text) ?? [];
            list.push(st);
            globalFunctions.set(st.name.text, list);
        } else if (ts.isModuleDeclaration(st) && ts.isIdentifier(st.name) && st.body &&
            ts.isModuleBlock(st.body)) {
            const ns = namespaces.get(st.name.text) ?? { functions: new Map(), vars: new Map() };
            for (const inner of st.body.statements) {
                if (ts.isFunctionDeclaration(inner) && inner.name) {
                    const list = ns.functions.get(inner.name.text) ?? [];
                    list.push(inner);
                    ns.functions.set(inner.name.text, list);
                } else if (ts.isVariableStatement(inner)) {
                    for (const d of inner.declarationList.declarations)
                        if (ts.isIdentifier(d.name)) ns.vars.set(d.name.text, d.type);
                }
            }
            namespaces.set(st.name.text, ns);
        }
    }
}

function isDeprecated(node) {
    const docs = node.jsDoc ?? [];
    const doc = docs[docs.length - 1];
    return (doc?.tags ?? []).some((t) => t.tagName.text === 'deprecated');
}

readFile('lib.es5.d.ts');
readFile('lib.dom.d.ts');

// ---------------------------------------------------------------------------------------------
// Which types get sections.

// The instance type a global constructor variable makes: "prototype: X", "new(): X", or the
// interface it is typed with (ArrayConstructor -> Array when Array is an interface too).
function constructedType(typeNode) {
    if (!typeNode) return null;
    if (ts.isTypeLiteralNode(typeNode)) {
        for (const m of typeNode.members)
            if (ts.isPropertySignature(m) && nameOf(m) === 'prototype' && m.type &&
                ts.isTypeReferenceNode(m.type) && ts.isIdentifier(m.type.typeName))
                return m.type.typeName.text;
        for (const m of typeNode.members)
            if (ts.isConstructSignatureDeclaration(m) && m.type && ts.isTypeReferenceNode(m.type) &&
                ts.isIdentifier(m.type.typeName))
                return m.type.typeName.text;
    }
    return null;
}

function referencedName(typeNode) {
    if (!typeNode) return null;
    if (ts.isTypeReferenceNode(typeNode) && ts.isIdentifier(typeNode.typeName)) {
        const name = typeNode.typeName.text;
        return typeAliases.has(name) && !interfaces.has(name)
            ? referencedName(typeAliases.get(name)) ?? name : name;
    }
    if (ts.isTypeQueryNode(typeNode) && ts.isIdentifier(typeNode.exprName))
        return typeNode.exprName.text;
    if (ts.isIntersectionTypeNode(typeNode)) return referencedName(typeNode.types[0]);
    if (ts.isUnionTypeNode(typeNode)) {
        const rest = typeNode.types.filter((t) => !isNullish(t));
        return rest.length === 1 ? referencedName(rest[0]) : null;
    }
    return null;
}

function isNullish(t) {
    return t.kind === ts.SyntaxKind.UndefinedKeyword ||
        (ts.isLiteralTypeNode(t) && t.literal.kind === ts.SyntaxKind.NullKeyword);
}

// Constructors: a global variable whose instances are an interface of its own name.
const constructors = new Set();
// Static members: interface name -> the interface holding them (Array -> ArrayConstructor).
const statics = new Map();
// Aliases: a global whose type is another type (localStorage -> Storage, Image -> HTMLImage...).
const aliases = new Map();
for (const [name, typeNode] of globalVars) {
    const made = constructedType(typeNode);
    const referenced = referencedName(typeNode);
    if (made === name && interfaces.has(name)) {
        constructors.add(name);
    } else if (interfaces.has(name) && referenced && interfaces.has(referenced) &&
        referenced !== name) {
        // declare var Array: ArrayConstructor
        constructors.add(name);
        statics.set(name, referenced);
    } else if (made && interfaces.has(made)) {
        aliases.set(name, made);
    } else if (referenced && interfaces.has(referenced) && referenced !== name) {
        aliases.set(name, referenced);
    } else if (referenced === name && interfaces.has(name)) {
        constructors.add(name); // declare var Math: Math
    }
}
for (const [name, target] of aliases)
    if (target.endsWith('Constructor') && interfaces.has(target.slice(0, -11)))
        aliases.set(name, target.slice(0, -11));

// Mixins: an interface that is no constructor and is extended by others. The interfaces whose
// members are all optional properties are option bags, event maps list events: neither is a
// type completion follows.
function isOptionBag(i) {
    return i.members.length > 0 &&
        i.members.every((m) => ts.isPropertySignature(m) && m.questionToken);
}
const extended = new Set();
for (const i of interfaces.values()) for (const b of i.bases) extended.add(b);
function isMixin(name) {
    return !constructors.has(name) && extended.has(name);
}
const sectionTypes = [...interfaces.values()]
    .filter((i) => !isMixin(i.name) && !isOptionBag(i) && !i.name.endsWith('EventMap') &&
        !i.name.endsWith('Constructor') && !/^[a-z]/.test(i.name))
    .map((i) => i.name);
const hasSection = new Set(sectionTypes);

// The one parent: the first base with a section; every other base is a mixin taken in.
function parentOf(i) {
    return i.bases.find((b) => hasSection.has(b) && constructors.has(b)) ??
        i.bases.find((b) => hasSection.has(b)) ?? null;
}

// ---------------------------------------------------------------------------------------------
// Types as text.

const primitives = {
    [ts.SyntaxKind.StringKeyword]: 'String',
    [ts.SyntaxKind.NumberKeyword]: 'Number',
    [ts.SyntaxKind.BigIntKeyword]: 'BigInt',
    [ts.SyntaxKind.BooleanKeyword]: 'Boolean',
    [ts.SyntaxKind.ObjectKeyword]: 'Object',
    [ts.SyntaxKind.VoidKeyword]: 'void',
    [ts.SyntaxKind.AnyKeyword]: 'any',
    [ts.SyntaxKind.UnknownKeyword]: 'any',
    [ts.SyntaxKind.NeverKeyword]: 'void',
    [ts.SyntaxKind.SymbolKeyword]: 'Symbol',
    [ts.SyntaxKind.UndefinedKeyword]: 'undefined',
};

// Type parameters in scope: name -> what they stand for (their default or constraint).
function typeParamMap(decl, owner) {
    const map = new Map();
    for (const p of owner?.typeParams ?? []) map.set(p, null);
    for (const tp of decl?.typeParameters ?? [])
        map.set(tp.name.text, tp.default ?? tp.constraint ?? null);
    return map;
}

const seenAliases = new Set();

// The type as a section name, for the return field: the name before any type arguments,
// "String", "Number" and "Boolean" for the primitives, "Array" for arrays and tuples.
function typeName(t, params, owner) {
    if (!t) return 'any';
    if (primitives[t.kind]) return primitives[t.kind];
    if (ts.isParenthesizedTypeNode(t)) return typeName(t.type, params, owner);
    if (ts.isThisTypeNode(t)) return owner;
    if (ts.isArrayTypeNode(t) || ts.isTupleTypeNode(t)) return 'Array';
    if (ts.isFunctionTypeNode(t) || ts.isConstructorTypeNode(t)) return 'Function';
    if (ts.isTypeLiteralNode(t) || ts.isMappedTypeNode(t)) return 'Object';
    if (ts.isLiteralTypeNode(t)) {
        if (t.literal.kind === ts.SyntaxKind.NullKeyword) return 'null';
        if (ts.isStringLiteral(t.literal)) return 'String';
        if (t.literal.kind === ts.SyntaxKind.TrueKeyword ||
            t.literal.kind === ts.SyntaxKind.FalseKeyword) return 'Boolean';
        return 'Number';
    }
    if (ts.isUnionTypeNode(t)) {
        const names = [...new Set(t.types.filter((x) => !isNullish(x))
            .map((x) => typeName(x, params, owner)))];
        return names.length === 0 ? 'null' : names.length === 1 ? names[0] : names.join(' | ');
    }
    if (ts.isIntersectionTypeNode(t)) return typeName(t.types[0], params, owner);
    if (ts.isIndexedAccessTypeNode(t)) {
        // HTMLElementTagNameMap[K]: what the map's entries have in common.
        const map = typeName(t.objectType, params, owner);
        return map.endsWith('TagNameMap') ? map.replace(/^(\w+?)(Deprecated)?TagNameMap$/,
            (s, p) => ({ HTMLElement: 'HTMLElement', SVGElement: 'SVGElement',
                MathMLElement: 'MathMLElement' })[p] ?? 'Element') : 'any';
    }
    if (ts.isTypeOperatorNode(t)) return typeName(t.type, params, owner);
    if (ts.isTypeReferenceNode(t)) {
        const name = ts.isIdentifier(t.typeName) ? t.typeName.text : t.typeName.right.text;
        if (params.has(name)) {
            const stands = params.get(name);
            return stands ? typeName(stands, new Map(), owner) : 'any';
        }
        if (name === 'ReadonlyArray' || name === 'ArrayLike') return 'Array';
        if (typeAliases.has(name) && !interfaces.has(name) && !seenAliases.has(name)) {
            // type WindowProxy = Window; type BodyInit = ReadableStream | ...
            seenAliases.add(name);
            const resolved = typeName(typeAliases.get(name), new Map(), owner);
            seenAliases.delete(name);
            return resolved.includes(' | ') ? name : resolved;
        }
        return name;
    }
    if (ts.isTypeQueryNode(t)) return 'Object';
    return 'any';
}

// The type as shown in a parameter list: as written, without type arguments, function types
// and object types shortened.
function typeLabel(t, params, owner) {
    if (!t) return 'any';
    if (ts.isParenthesizedTypeNode(t)) return typeLabel(t.type, params, owner);
    if (ts.isArrayTypeNode(t)) return `${typeLabel(t.elementType, params, owner)}[]`;
    if (ts.isUnionTypeNode(t))
        return [...new Set(t.types.map((x) => typeLabel(x, params, owner)))].join(' | ');
    if (ts.isLiteralTypeNode(t)) return t.literal.getText();
    if (ts.isTypeReferenceNode(t)) {
        const name = ts.isIdentifier(t.typeName) ? t.typeName.text : t.typeName.right.text;
        if (params.has(name)) {
            const stands = params.get(name);
            return stands ? typeLabel(stands, new Map(), owner) : 'any';
        }
        return name;
    }
    if (primitives[t.kind]) return t.getText();
    const name = typeName(t, params, owner);
    return name === 'Function' || name === 'Object' ? name : name;
}

function paramList(decl, owner) {
    const params = typeParamMap(decl, owner);
    const parts = decl.parameters
        .filter((p) => !(ts.isIdentifier(p.name) && p.name.text === 'this'))
        .map((p) => {
            const name = ts.isIdentifier(p.name) ? p.name.text : 'arg';
            return `${p.dotDotDotToken ? '...' : ''}${name}${p.questionToken ? '?' : ''}: ` +
                typeLabel(p.type, params, owner?.name);
        });
    return `(${parts.join(', ')})`;
}

// ---------------------------------------------------------------------------------------------
// Descriptions.

function docOf(node) {
    const docs = node.jsDoc ?? [];
    const doc = docs[docs.length - 1];
    if (!doc) return '';
    let text = ts.getTextOfJSDocComment(doc.comment) ?? '';
    const deprecated = isDeprecated(node);
    text = text
        .replace(/\[MDN Reference\]\([^)]*\)/g, '')
        .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
        .replace(/\*\*|`/g, '')
        .replace(/\s+/g, ' ')
        .trim();
    // The first sentence, or as much as fits.
    const stop = text.search(/\.\s/);
    if (stop > 0) text = text.slice(0, stop + 1);
    if (text.length > maxDescription) text = text.slice(0, maxDescription - 3).trimEnd() + '...';
    if (deprecated) text = ('Deprecated. ' + text).trim();
    // ";" separates the fields of a member line.
    return text.replace(/;/g, ',');
}

// ---------------------------------------------------------------------------------------------
// Members.

// name -> { kind, bold, params, ret, desc } of one declaration list (overloads: the last one's
// parameters and type, the first documented one's description).
function memberLine(decls, owner, objectTypes) {
    const last = decls[decls.length - 1];
    const documented = decls.find((d) => (d.jsDoc ?? []).length > 0) ?? last;
    const desc = docOf(documented);
    const bold = decls.every(isDeprecated) ? '0' : '1';
    const params = typeParamMap(last, owner);
    if (ts.isMethodSignature(last) || ts.isFunctionDeclaration(last)) {
        return { kind: '1', bold, params: paramList(last, owner), ret: typeName(last.type, params,
            owner?.name), desc };
    }
    const type = ts.isGetAccessorDeclaration(last) || ts.isSetAccessorDeclaration(last)
        ? (decls.find((d) => ts.isGetAccessorDeclaration(d)) ?? last).type
        : last.type;
    const ret = ts.isSetAccessorDeclaration(last) && !decls.some(ts.isGetAccessorDeclaration)
        ? typeName(last.parameters[0]?.type, params, owner?.name)
        : typeName(type, params, owner?.name);
    const name = nameOf(last);
    const handler = type && /^on/.test(name) && (ts.isUnionTypeNode(type)
        ? type.types.some((x) => ts.isParenthesizedTypeNode(x) || ts.isFunctionTypeNode(x))
        : ts.isFunctionTypeNode(type));
    if (handler) return { kind: '2', bold, params: '', ret: 'Function', desc };
    return { kind: objectTypes.has(ret) ? '3' : '0', bold, params: '', ret, desc };
}

// The member declarations of an interface, grouped by name, in order.
function groupMembers(i) {
    const groups = new Map();
    for (const m of i.members) {
        if (!(ts.isPropertySignature(m) || ts.isMethodSignature(m) ||
            ts.isGetAccessorDeclaration(m) || ts.isSetAccessorDeclaration(m)))
            continue;
        const name = nameOf(m);
        if (!name || !/^[$A-Za-z_][$\w]*$/.test(name)) continue;
        const list = groups.get(name) ?? [];
        list.push(m);
        groups.set(name, list);
    }
    return groups;
}

// The mixins an interface takes in: its bases other than the parent, with their own bases.
function mixinsOf(i, parent) {
    const result = [];
    const seen = new Set([i.name]);
    const visit = (name) => {
        if (seen.has(name) || name === parent) return;
        seen.add(name);
        const m = interfaces.get(name);
        if (!m) return;
        result.push(m);
        for (const b of m.bases) visit(b);
    };
    for (const b of i.bases) if (b !== parent) visit(b);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The file.

const objectTypes = new Set([...constructors].filter((n) => hasSection.has(n) &&
    !['String', 'Number', 'Boolean', 'BigInt', 'Symbol'].includes(n)));
const sections = new Map(); // name -> lines
const inheritance = new Map();

function addSection(name, lines) {
    for (const other of sections.keys())
        if (other !== name && other.toLowerCase() === name.toLowerCase())
            throw new Error(`sections ${other} and ${name} differ only in case`);
    sections.set(name, lines);
}

function memberText(member, decls, owner) {
    const m = memberLine(decls, owner, objectTypes);
    return `${member}=${m.kind};${m.bold};${m.params};;;${m.ret};${m.desc}`;
}

for (const name of sectionTypes) {
    const i = interfaces.get(name);
    const parent = parentOf(i);
    if (parent) inheritance.set(name, parent);
    const lines = [];
    const taken = new Set();
    const add = (members, owner) => {
        for (const [member, decls] of members) {
            if (taken.has(member) || member.includes('%')) continue;
            taken.add(member);
            lines.push(memberText(member, decls, owner));
        }
    };
    add(groupMembers(i), i);
    if (statics.has(name)) {
        const holder = interfaces.get(statics.get(name));
        add(groupMembers(holder), holder);
    }
    // Mixin members are the type's own as far as scripts go (document.querySelector,
    // window.setTimeout).
    for (const mixin of mixinsOf(i, parent)) add(groupMembers(mixin), mixin);
    // The global functions of the language are the window's too.
    if (name === 'Window') add(globalFunctions, null);
    addSection(name, lines);
}

// Namespaces (CSS, WebAssembly, Intl): their functions and variables.
for (const [name, ns] of namespaces) {
    if (sections.has(name)) continue;
    const lines = [];
    for (const [fn, decls] of ns.functions) lines.push(memberText(fn, decls, null));
    for (const [v, type] of ns.vars) {
        const ret = typeName(type, new Map(), name);
        lines.push(`${v}=${objectTypes.has(ret) ? '3' : '0'};1;;;;${ret};`);
    }
    if (lines.length) addSection(name, lines);
}

// Element interfaces browsers no longer have but pages still name (the applet element), with
// the attributes they reflected.
const obsolete = {
    HTMLAppletElement: ['align', 'alt', 'archive', 'code', 'codeBase', 'height', 'hspace', 'name',
        'object', 'vspace', 'width'],
};
for (const [name, members] of Object.entries(obsolete)) {
    if (sections.has(name)) continue;
    inheritance.set(name, 'HTMLElement');
    addSection(name, members.map((m) =>
        `${m}=0;1;;;;String;Deprecated. Reflects the ${m} attribute of the element.`));
}

// Aliases: an empty section whose parent is the type.
const sectionKey = (n) => n.toLowerCase();
const sectionNames = () => new Set([...sections.keys()].map(sectionKey));
for (const [name, target] of [...aliases, ...Object.entries(memberAliases)]) {
    if (!hasSection.has(target) || sectionNames().has(sectionKey(name))) continue;
    inheritance.set(name, target);
    addSection(name, []);
}

// Every chain of parents ends, and every parent is a section.
for (const start of inheritance.keys()) {
    const seen = new Set();
    for (let t = start; t !== undefined; t = inheritance.get(t)) {
        if (seen.has(t)) throw new Error(`inheritance cycle through ${t}`);
        seen.add(t);
        if (!sections.has(t)) throw new Error(`${start}: parent ${t} has no section`);
    }
}

// The global names: constructors, global variables, functions and namespaces.
const objects = new Set();
for (const name of [...globalVars.keys(), ...globalFunctions.keys(), ...namespaces.keys()])
    if (/^[$A-Za-z_][$\w]*$/.test(name)) objects.add(name);

// How scripts reach a section's members. By the object's name (%type 0): a global variable
// that cannot be constructed (window, document, Math, localStorage; the section of window is
// that of Window, names comparing without regard to case) or a namespace. Through instances
// (%type 1): every other type. The deprecated global event does not make Event an object.
function constructible(typeNode, seen = new Set()) {
    if (!typeNode) return false;
    const makes = (m) => ts.isConstructSignatureDeclaration(m) ||
        (ts.isPropertySignature(m) && nameOf(m) === 'prototype');
    if (ts.isTypeLiteralNode(typeNode)) return typeNode.members.some(makes);
    if (ts.isIntersectionTypeNode(typeNode) || ts.isUnionTypeNode(typeNode))
        return typeNode.types.some((t) => constructible(t, seen));
    if (ts.isParenthesizedTypeNode(typeNode)) return constructible(typeNode.type, seen);
    if (ts.isTypeQueryNode(typeNode) && ts.isIdentifier(typeNode.exprName)) {
        // declare var SVGMatrix: typeof DOMMatrix
        const target = typeNode.exprName.text;
        return !seen.has(target) && seen.add(target) && constructible(globalVars.get(target), seen);
    }
    if (!ts.isTypeReferenceNode(typeNode) || !ts.isIdentifier(typeNode.typeName)) return false;
    const name = typeNode.typeName.text;
    if (seen.has(name)) return false;
    seen.add(name);
    const i = interfaces.get(name);
    if (i) {
        return i.members.some(makes) || i.bases.some((b) =>
            constructible(ts.factory.createTypeReferenceNode(b), seen));
    }
    return typeAliases.has(name) && constructible(typeAliases.get(name), seen);
}
const usedByName = new Set([...namespaces.keys()].map(sectionKey));
for (const [name, typeNode] of globalVars)
    if (!deprecatedVars.has(name) && !constructible(typeNode)) usedByName.add(sectionKey(name));
const typeOf = (section) => (usedByName.has(sectionKey(section)) ? 0 : 1);

// The flat sections: the global functions of the language, reached by their names alone.
const simpleSections = new Map([['Global Functions', []]]);
for (const [fn, decls] of globalFunctions)
    simpleSections.get('Global Functions').push(memberText(fn, decls, null));

// The objects of the "JavaScript Common" set: those most pages script.
const commonObjects = ['Array', 'Boolean', 'Date', 'Error', 'Event', 'FormData', 'Function',
    'HTMLAnchorElement', 'HTMLElement', 'HTMLFormElement', 'HTMLImageElement',
    'HTMLInputElement', 'HTMLSelectElement', 'HTMLTableElement', 'HTMLTextAreaElement', 'Image',
    'JSON', 'KeyboardEvent', 'Math', 'MouseEvent', 'Number', 'Object', 'RegExp', 'String',
    'XMLHttpRequest', 'console', 'document', 'history', 'localStorage', 'location', 'navigator',
    'screen', 'sessionStorage', 'window'];
for (const name of commonObjects)
    if (!objects.has(name) || !sectionNames().has(sectionKey(name)))
        throw new Error(`common object ${name} is no global name with a section`);

// Keywords, from the highlighter's word lists.
const words = (file) => readFileSync(path.join(here, '../keywords', file), 'utf8')
    .split(/\s+/).filter(Boolean);
const expressionStarters = new Set(['async', 'await', 'class', 'delete', 'function', 'new',
    'typeof', 'void', 'yield', ...words('js-operand-words.txt')]);
const keywords = [...new Set([...words('js-keywords.txt'), ...words('js-operand-words.txt')])]
    .sort();

// Style properties as script writes them, with the CSS property each stands for (the document
// window lists that property's values for "el.style.backgroundColor = '...'").
const cssMap = [];
for (const line of sections.get('CSSStyleDeclaration') ?? []) {
    const [name, value] = [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)];
    if (!value.startsWith('0;') && !value.startsWith('3;')) continue;
    if (['cssText', 'length', 'parentRule'].includes(name)) continue;
    const css = name === 'cssFloat' ? 'float'
        : name.replace(/^webkit(?=[A-Z])/, '-webkit').replace(/[A-Z]/g, (m) => '-' + m.toLowerCase());
    if (css !== name) cssMap.push(`${name}=${css}`);
}

const out = [];
out.push('; Generated by scripts/jsdefs/make-javascr.mjs from the declaration files of TypeScript ' +
    `${ts.version} (lib.es5.d.ts, lib.dom.d.ts). Do not edit.`);
out.push('[%SimpleSections]', ...simpleSections.keys(), '');
out.push('[%objects]', ...[...objects].sort(), '');
// The browser lists them in file order: alphabetically, whatever the case.
out.push('[%objects_common]', ...[...commonObjects].sort((a, b) =>
    a.localeCompare(b, 'en', { sensitivity: 'base' })), '');
out.push('[%inheritance]', ...[...inheritance].sort((a, b) => a[0] < b[0] ? -1 : 1)
    .map(([t, p]) => `${t}=${p}`), '');
out.push('[%keywords]', ...keywords.map((k) =>
    `${k}=${expressionStarters.has(k) ? 'expression' : 'statement'}`), '');
out.push('[%cssmapp]', ...cssMap.sort(), '');
// The aliases first: a member alone ("." + member in the program's hint index) then stands for
// the type that declares it, not for a global that only names the type.
const byName = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const names = [...sections.keys()];
const empty = names.filter((n) => sections.get(n).length === 0).sort(byName);
const full = names.filter((n) => sections.get(n).length > 0).sort(byName);
for (const name of [...empty, ...full])
    out.push(`[${name}]`, `%type=${typeOf(name)}`, ...sections.get(name), '');
for (const [name, lines] of simpleSections) out.push(`[${name}]`, '%type=1', ...lines, '');
writeFileSync(path.join(here, '../../data/javascr.ini'), out.join('\n'));
console.log(`data/javascr.ini: ${objects.size} global names, ${sections.size} types, ` +
    `${[...sections.values()].reduce((n, l) => n + l.length, 0)} members`);
