// CSScomb in the hidden tool page: formats (or, with the minifying options, compresses) the
// input with the options of the data text. The syntax follows the file name: Sass, SCSS and
// Less documents are parsed as such, everything else (style blocks of a page too) as CSS.
(function () {
    var syntaxes = { css: "css", scss: "scss", less: "less", sass: "sass" };

    Larkwell_Tools.CSSCOMB = function (data) {
        var parts = Larkwell_SplitData(data);
        var options = Larkwell_ParseOptions(parts.options);
        var syntax = syntaxes[Larkwell_FileExtension(parts.fileName)] || "css";
        return Promise.resolve(CSScomb(options).processString(parts.input, { syntax: syntax })).then(
            function (output) {
                return { result: output, error: "" };
            }
        );
    };
})();
