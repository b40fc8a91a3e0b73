// CSSO in the hidden tool page: minifies the whole data text, which is the input itself (CSSO
// takes no options). The minifier leaves out whatever its parser could not read (the rules after
// a stray brace, a nested rule, a block whose media query it does not know), so a text whose
// parse met an error is only taken when each unread piece is still in the output as it was (an
// old "filter: alpha(opacity=60)" value, a container query kept as written); otherwise the run is
// refused with the first such error's line and the document stays as it was.
(function () {
    function squeezed(text) {
        return String(text).replace(/\s+/g, "");
    }

    Larkwell_Tools.CSSO = function (data) {
        var text = data == null ? "" : String(data);
        var errors = [];
        csso.syntax.parse(text, {
            positions: true,
            onParseError: function (error, fallback) {
                errors.push({ error: error, fallback: fallback });
            }
        });
        var result = csso.minify(text).css;
        var output = squeezed(result);
        for (var i = 0; i < errors.length; i++) {
            var fallback = errors[i].fallback;
            if (fallback && fallback.type === "Raw" && output.indexOf(squeezed(fallback.value)) >= 0)
                continue;
            var first = errors[i].error;
            var where = "line " + first.line + (first.column ? ", column " + first.column : "");
            throw {
                line: first.line,
                message: "CSSO could not read the CSS at " + where + " (" + first.message +
                    "), so nothing was compressed: what it cannot read it would leave out."
            };
        }
        return { result: result, error: "" };
    };
})();
