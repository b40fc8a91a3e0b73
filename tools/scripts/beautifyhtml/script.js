// js-beautify's HTML beautifier in the hidden tool page: formats the input with the options of
// the data text (its "html", "js" and "css" sections apply to the page and to its script and
// style blocks, as js-beautify reads them).
(function () {
    Larkwell_Tools.HTMLBEAUTIFY = function (data) {
        var parts = Larkwell_SplitData(data);
        var options = Larkwell_ParseOptions(parts.options);
        return { result: html_beautify(parts.input, options), error: "" };
    };
})();
