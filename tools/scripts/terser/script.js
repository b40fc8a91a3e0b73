// Terser in the hidden tool page: minifies the whole data text, which is the input itself, with
// Terser's own defaults (compress and mangle).
(function () {
    Larkwell_Tools.TERSER = function (data) {
        return Terser.minify(data == null ? "" : String(data)).then(function (output) {
            return { result: output.code == null ? "" : output.code, error: "" };
        });
    };
})();
