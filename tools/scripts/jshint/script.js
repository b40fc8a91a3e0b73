// JSHint in the hidden tool page: lints the input with the options of the data text and answers
// an empty result with the report {"errors": [...]} as the third argument. Each finding keeps
// line, character, code and reason; a null entry in JSHint's list stays null. A failure
// is reported as a finding of its own, so that the program always gets a report it can read.
(function () {
    function finding(error) {
        if (!error) return null;
        return { line: error.line, character: error.character, code: error.code, reason: error.reason };
    }

    Larkwell_Tools.JSHINT = function (data) {
        var report;
        try {
            var parts = Larkwell_SplitData(data);
            var options = Larkwell_ParseOptions(parts.options);
            JSHINT(parts.input, options);
            report = { errors: (JSHINT.errors || []).map(finding) };
        } catch (e) {
            report = {
                errors: [
                    {
                        line: Larkwell_ErrorLine(e) || 1,
                        character: 1,
                        code: "E000",
                        reason: String(e && e.message ? e.message : e),
                    },
                ],
            };
        }
        return { result: "", error: JSON.stringify(report) };
    };
})();
