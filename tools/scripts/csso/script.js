// CSSO in the hidden tool page: minifies the whole data text, which is the input itself (CSSO
// takes no options).
(function () {
    Larkwell_Tools.CSSO = function (data) {
        return { result: csso.minify(data == null ? "" : String(data)).css, error: "" };
    };
})();
