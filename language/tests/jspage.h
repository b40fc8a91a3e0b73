#pragma once
// A real page for the script completion's tests and benchmark: jQuery (libjs-jquery) embedded
// in a script element, a form with named fields, and a last script element whose end the
// requests are made at.
#include "language/tests/jscorpus.h"

#include <QString>

// The page with Tail (holding the caret's "|") as the last script's text; empty when jQuery is
// not installed. Filler: blank lines of a further script before the form, to reach a size.
inline QString JsTestPage(const QString& Tail, int Filler = 0) {
    const QString jquery = ReadJsScript(JqueryScript());
    if (jquery.isEmpty())
        return QString();
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>Sign in</title>\n"
                                  "<script>\n") +
                   jquery + QStringLiteral("\n</script>\n");
    if (Filler > 0)
        page += QStringLiteral("<script>\n") +
                QStringLiteral("var filler = 1; // to make the page as large as asked\n")
                    .repeated(Filler) +
                QStringLiteral("</script>\n");
    page += QStringLiteral("</head>\n<body>\n"
                           "<form name=\"login\" action=\"/login\" method=\"post\">\n"
                           "  <input type=\"text\" name=\"user\" id=\"user\">\n"
                           "  <input type=\"password\" name=\"secret\">\n"
                           "  <select name=\"realm\"><option>home</option></select>\n"
                           "  <input type=\"submit\" value=\"Sign in\">\n"
                           "</form>\n"
                           "<script>\n"
                           "jQuery(function() {\n  ");
    return page + Tail + QStringLiteral("\n});\n</script>\n</body>\n</html>\n");
}
