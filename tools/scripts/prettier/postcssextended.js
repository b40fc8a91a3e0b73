// The four CSS options of the formatter dialog that Prettier has no option for, applied to
// Prettier's CSS output (and only where they ask for something else than Prettier prints):
//   "openingBraceNewLine": true puts the opening brace of every block on a line of its own;
//   "selectorGroupSpacing": "newline" (Prettier's way, one selector of a group per line),
//       "space" (the group on one line, wrapped before a selector that would pass the line
//       width) or "keep" (a selector starts a new line where it did in the input);
//   "preventSplittingSelector": true keeps each complex selector on one line where Prettier
//       would wrap it at its combinators;
//   "colorsUpperCase": true writes hexadecimal colours of declaration values in upper case
//       (Prettier writes them in lower case).
// The output is read by a small scanner that knows strings, comments, brackets and Sass/Less
// interpolation, so that braces and commas inside them are left alone; every byte outside the
// places these options change stays as Prettier wrote it.
var Larkwell_PostcssExtended = (function () {
    var keys = ["openingBraceNewLine", "selectorGroupSpacing", "preventSplittingSelector", "colorsUpperCase"];

    // Removes the four options from Prettier's options and returns them.
    function takeOptions(options) {
        var taken = {};
        keys.forEach(function (key) {
            if (Object.prototype.hasOwnProperty.call(options, key)) {
                taken[key] = options[key];
                delete options[key];
            }
        });
        return taken;
    }

    function isSpace(c) {
        return c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\f";
    }

    // The end of the string starting at i (its closing quote included).
    function skipString(text, i) {
        var quote = text[i];
        for (i++; i < text.length; i++) {
            if (text[i] === "\\") i++;
            else if (text[i] === quote || text[i] === "\n") return i + 1;
        }
        return text.length;
    }

    // The end of the comment starting at i, or i when none starts there. Line comments exist in
    // Sass and Less only, and never inside brackets (url(//host/...)).
    function skipComment(text, i, lineComments, depth) {
        if (text[i] !== "/") return i;
        if (text[i + 1] === "*") {
            var end = text.indexOf("*/", i + 2);
            return end < 0 ? text.length : end + 2;
        }
        if (lineComments && depth === 0 && text[i + 1] === "/") {
            var eol = text.indexOf("\n", i);
            return eol < 0 ? text.length : eol;
        }
        return i;
    }

    // The statements of a style sheet at every nesting level, in order: {start, end, stop},
    // where start is the first character that is neither space nor comment, end the end of the
    // statement's text and stop the character that ended it ("{" opens a block, ";" or "}").
    function statements(text, lineComments) {
        var found = [];
        var depth = 0; // brackets and interpolation
        var start = -1;
        var i = 0;
        while (i < text.length) {
            var c = text[i];
            if (c === '"' || c === "'") {
                if (start < 0) start = i;
                i = skipString(text, i);
                continue;
            }
            var after = skipComment(text, i, lineComments, depth);
            if (after !== i) {
                i = after;
                continue;
            }
            if ((c === "#" || c === "@") && text[i + 1] === "{") {
                if (start < 0) start = i;
                depth++;
                i += 2;
                continue;
            }
            if (c === "(" || c === "[") depth++;
            else if ((c === ")" || c === "]") && depth > 0) depth--;
            else if (c === "}" && depth > 0) depth--;
            else if (depth === 0 && (c === "{" || c === ";" || c === "}")) {
                if (start >= 0) found.push({ start: start, end: i, stop: c });
                else if (c === "{") found.push({ start: i, end: i, stop: c });
                start = -1;
                i++;
                continue;
            }
            if (start < 0 && !isSpace(c)) start = i;
            i++;
        }
        return found;
    }

    // The comma-separated parts of a selector group, commas inside strings, comments and
    // brackets left alone: {text, from, to} per part, with the separators between them.
    function splitGroup(text, lineComments) {
        var parts = [];
        var separators = [];
        var depth = 0;
        var from = 0;
        var i = 0;
        while (i < text.length) {
            var c = text[i];
            if (c === '"' || c === "'") {
                i = skipString(text, i);
                continue;
            }
            var after = skipComment(text, i, lineComments, depth);
            if (after !== i) {
                i = after;
                continue;
            }
            if (c === "(" || c === "[" || c === "{") depth++;
            else if ((c === ")" || c === "]" || c === "}") && depth > 0) depth--;
            else if (c === "," && depth === 0) {
                parts.push(text.slice(from, i));
                var next = i + 1;
                while (next < text.length && isSpace(text[next])) next++;
                var before = i;
                while (before > from && isSpace(text[before - 1])) before--;
                separators.push(text.slice(before, next));
                from = next;
            }
            i++;
        }
        parts.push(text.slice(from));
        return { parts: parts, separators: separators };
    }

    function lineStart(text, i) {
        return text.lastIndexOf("\n", i - 1) + 1;
    }

    function indentOf(text, i) {
        var from = lineStart(text, i);
        var to = from;
        while (to < text.length && (text[to] === " " || text[to] === "\t")) to++;
        return text.slice(from, to);
    }

    function trimEndIndex(text, start, end) {
        while (end > start && isSpace(text[end - 1])) end--;
        return end;
    }

    // A block's prelude is a selector group unless it is an at-rule or a nested property
    // ("font: {" in Sass).
    function isSelector(prelude) {
        return prelude !== "" && prelude[0] !== "@" && !/:\s*$/.test(prelude);
    }

    // Where the input's selector groups had a line break after a comma: one list of Booleans
    // per selector group, in the order of the groups.
    function inputLayout(input, lineComments) {
        var layout = [];
        statements(input, lineComments).forEach(function (s) {
            if (s.stop !== "{") return;
            var prelude = input.slice(s.start, trimEndIndex(input, s.start, s.end));
            if (!isSelector(prelude)) return;
            layout.push(
                splitGroup(prelude, lineComments).separators.map(function (separator) {
                    return separator.indexOf("\n") >= 0;
                })
            );
        });
        return layout;
    }

    function visualLength(text, tabWidth) {
        var length = 0;
        for (var i = 0; i < text.length; i++) length += text[i] === "\t" ? tabWidth : 1;
        return length;
    }

    function lastLine(text) {
        return text.slice(text.lastIndexOf("\n") + 1);
    }

    // A selector group laid out anew, or null to keep Prettier's.
    function layoutGroup(prelude, indent, ext, keptBreaks, context) {
        var spacing = ext.selectorGroupSpacing;
        var unsplit = ext.preventSplittingSelector === true;
        var regroup = spacing === "space" || (spacing === "keep" && keptBreaks);
        if (!regroup && !unsplit) return null;
        var split = splitGroup(prelude, context.lineComments);
        var parts = split.parts.map(function (part) {
            return unsplit ? part.replace(/[ \t]*\r?\n[ \t]*/g, " ") : part;
        });
        if (spacing === "keep" && keptBreaks && keptBreaks.length !== split.separators.length)
            keptBreaks = null;
        var out = parts[0];
        for (var k = 1; k < parts.length; k++) {
            var newline;
            if (spacing === "space") {
                var tail = k === parts.length - 1 ? " {" : ",";
                var width =
                    visualLength(lastLine(out), context.tabWidth) +
                    2 +
                    visualLength(parts[k].split("\n")[0], context.tabWidth) +
                    (parts[k].indexOf("\n") >= 0 ? 0 : tail.length);
                newline = width > context.printWidth;
            } else if (spacing === "keep" && keptBreaks) {
                newline = keptBreaks[k - 1];
            } else {
                newline = split.separators[k - 1].indexOf("\n") >= 0;
            }
            out += newline ? ",\n" + indent + parts[k] : ", " + parts[k];
        }
        return out;
    }

    var hexColour = /(^|[^\w#-])(#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4}))(?![\w-])/g;

    // The value of a declaration with its hexadecimal colours in upper case; strings, comments
    // and url() arguments stay as they are.
    function upperColours(text, lineComments) {
        var out = "";
        var plain = 0;
        var i = 0;
        function flush(to) {
            out += text.slice(plain, to).replace(hexColour, function (all, before, colour) {
                return before + colour.toUpperCase();
            });
        }
        while (i < text.length) {
            var c = text[i];
            var skipTo = i;
            if (c === '"' || c === "'") skipTo = skipString(text, i);
            else if (c === "/") skipTo = skipComment(text, i, lineComments, 0);
            else if (/^url\(/i.test(text.slice(i, i + 4)) && !/[\w-]/.test(text[i - 1] || "")) {
                var close = text.indexOf(")", i);
                skipTo = close < 0 ? text.length : close + 1;
            }
            if (skipTo !== i) {
                flush(i);
                out += text.slice(i, skipTo);
                plain = i = skipTo;
            } else {
                i++;
            }
        }
        flush(text.length);
        return out;
    }

    // The index of the colon that ends a declaration's name, or -1.
    function declarationColon(text, lineComments) {
        var depth = 0;
        for (var i = 0; i < text.length; i++) {
            var c = text[i];
            if (c === '"' || c === "'") {
                i = skipString(text, i) - 1;
                continue;
            }
            var after = skipComment(text, i, lineComments, depth);
            if (after !== i) {
                i = after - 1;
                continue;
            }
            if (c === "(" || c === "[" || c === "{") depth++;
            else if ((c === ")" || c === "]" || c === "}") && depth > 0) depth--;
            else if (c === ":" && depth === 0) return i;
        }
        return -1;
    }

    // Prettier's output with the four options applied. context: parser, printWidth, tabWidth
    // and the input (for "keep").
    function apply(output, ext, context) {
        var wanted =
            ext.openingBraceNewLine === true ||
            ext.selectorGroupSpacing === "space" ||
            ext.selectorGroupSpacing === "keep" ||
            ext.preventSplittingSelector === true ||
            ext.colorsUpperCase === true;
        if (!wanted) return output;
        var lineComments = context.parser === "scss" || context.parser === "less";
        var settings = {
            lineComments: lineComments,
            printWidth: Number(context.printWidth) > 0 ? Number(context.printWidth) : 80,
            tabWidth: Number(context.tabWidth) > 0 ? Number(context.tabWidth) : 2,
        };
        var found = statements(output, lineComments);
        var selectorBlocks = found.filter(function (s) {
            return s.stop === "{" && isSelector(output.slice(s.start, trimEndIndex(output, s.start, s.end)));
        });
        // "keep" needs the input's groups one for one; when they cannot be matched (a count
        // that differs), Prettier's layout stays.
        var layout = null;
        if (ext.selectorGroupSpacing === "keep") {
            layout = inputLayout(context.input || "", lineComments);
            if (layout.length !== selectorBlocks.length) layout = null;
        }
        var edits = [];
        var selectorIndex = 0;
        found.forEach(function (s) {
            var text = output.slice(s.start, s.end);
            if (s.stop === "{") {
                var preludeEnd = trimEndIndex(output, s.start, s.end);
                var prelude = output.slice(s.start, preludeEnd);
                var indent = indentOf(output, s.start);
                var replacement = prelude;
                if (isSelector(prelude)) {
                    var kept = layout ? layout[selectorIndex] : null;
                    selectorIndex++;
                    var laidOut = layoutGroup(prelude, indent, ext, kept, settings);
                    if (laidOut !== null) replacement = laidOut;
                }
                var gap = output.slice(preludeEnd, s.end);
                if (ext.openingBraceNewLine === true && prelude !== "") gap = "\n" + indent;
                if (replacement + gap !== text) edits.push({ from: s.start, to: s.end, text: replacement + gap });
                return;
            }
            // Declarations, and the variables of Sass ($name: value) and Less (@name: value).
            if (ext.colorsUpperCase !== true) return;
            if (text[0] === "@" && !/^@[\w-]+\s*:/.test(text)) return;
            var colon = declarationColon(text, lineComments);
            if (colon < 0) return;
            var value = upperColours(text.slice(colon + 1), lineComments);
            if (value !== text.slice(colon + 1)) edits.push({ from: s.start + colon + 1, to: s.end, text: value });
        });
        // The edits come in text order and never overlap.
        var pieces = [];
        var done = 0;
        edits.forEach(function (edit) {
            pieces.push(output.slice(done, edit.from), edit.text);
            done = edit.to;
        });
        pieces.push(output.slice(done));
        return pieces.join("");
    }

    return { takeOptions: takeOptions, apply: apply };
})();
