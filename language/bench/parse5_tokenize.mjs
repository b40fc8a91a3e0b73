// The time parse5's tokenizer takes over a page, beside which language_bench puts the tag
// finder's walk over the same page. The tokenizer runs with source locations (the finder gives
// positions too) and is switched into raw text after <script>, <style> and the like, as the
// parser would switch it; no tree is built.
//
//   node parse5_tokenize.mjs PAGE [PASSES]
//
// Prints one line: "ms=<mean ms per pass> starttags=<start tags per pass> passes=<n>", after
// three passes to warm up. parse5 is the one installed by `npm ci` in language/tests/oracle.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const oracle = new URL('../tests/oracle/package.json', import.meta.url);
const { Tokenizer, TokenizerMode } = await import(
    pathToFileURL(createRequire(oracle).resolve('parse5')).href);

const rawModes = {
    script: TokenizerMode.SCRIPT_DATA,
    style: TokenizerMode.RAWTEXT,
    xmp: TokenizerMode.RAWTEXT,
    iframe: TokenizerMode.RAWTEXT,
    noembed: TokenizerMode.RAWTEXT,
    noframes: TokenizerMode.RAWTEXT,
    noscript: TokenizerMode.RAWTEXT,
    title: TokenizerMode.RCDATA,
    textarea: TokenizerMode.RCDATA,
    plaintext: TokenizerMode.PLAINTEXT,
};

function tokenize(html) {
    let startTags = 0;
    let tokenizer = null;
    const ignore = () => {};
    tokenizer = new Tokenizer({ sourceCodeLocationInfo: true }, {
        onStartTag(token) {
            ++startTags;
            const mode = rawModes[token.tagName];
            if (mode !== undefined && !token.selfClosing)
                tokenizer.state = mode;
        },
        onEndTag: ignore,
        onComment: ignore,
        onDoctype: ignore,
        onEof: ignore,
        onCharacter: ignore,
        onNullCharacter: ignore,
        onWhitespaceCharacter: ignore,
    });
    tokenizer.write(html, true);
    return startTags;
}

const [page, passArg] = process.argv.slice(2);
if (!page) {
    process.stderr.write('usage: node parse5_tokenize.mjs PAGE [PASSES]\n');
    process.exit(2);
}
const passes = Number(passArg ?? 10);
const html = readFileSync(page, 'utf8');
for (let i = 0; i < 3; ++i)
    tokenize(html);
let startTags = 0;
const start = process.hrtime.bigint();
for (let i = 0; i < passes; ++i)
    startTags = tokenize(html);
const ms = Number(process.hrtime.bigint() - start) / 1e6 / passes;
process.stdout.write(`ms=${ms.toFixed(3)} starttags=${startTags} passes=${passes}\n`);
