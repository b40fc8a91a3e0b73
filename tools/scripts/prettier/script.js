// Prettier for JavaScript in the hidden tool page: formats the input with the options of the data
// text, parsed by Babel unless the options name another parser. The program sends this file on
// every run, after Prettier's libraries.
(function () {
    Larkwell_Tools.PRETTIER = function (data) {
        var parts = Larkwell_SplitData(data);
        var options = Larkwell_ParseOptions(parts.options);
        if (!options.parser) options.parser = "babel";
        options.plugins = [prettierPlugins.babel, prettierPlugins.estree, prettierPlugins.postcss];
        return prettier.format(parts.input, options).then(function (output) {
            return { result: output, error: "" };
        });
    };
})();
