// Prettier for style sheets in the hidden tool page: formats the input with the options of the
// data text, then applies the dialog's four options that Prettier lacks (postcssextended.js).
// A CSS, SCSS or Less document is parsed as what its file name says; a style block of any other
// document with the option file's "parser" (css, scss or less; css otherwise).
(function () {
    var parsers = { css: "css", scss: "scss", less: "less" };

    Larkwell_Tools.CSSPRETTIER = function (data) {
        var parts = Larkwell_SplitData(data);
        var options = Larkwell_ParseOptions(parts.options);
        var extended = Larkwell_PostcssExtended.takeOptions(options);
        options.parser =
            parsers[Larkwell_FileExtension(parts.fileName)] ||
            (typeof options.parser === "string" && parsers[options.parser]) ||
            "css";
        options.plugins = [prettierPlugins.postcss];
        return prettier.format(parts.input, options).then(function (output) {
            return {
                result: Larkwell_PostcssExtended.apply(output, extended, {
                    parser: options.parser,
                    printWidth: options.printWidth,
                    tabWidth: options.tabWidth,
                    input: parts.input,
                }),
                error: "",
            };
        });
    };
})();
