// The Output panel's find results as they look, on a real X server, against a reviewed picture
// (CORVEL_REGENERATE=1 writes it again; look at it before committing it): two files of detailed
// results, opened, each match with its place and its line, the match drawn in its own colours.
#include "search/outputpanel.h"

#include "documents/tests/documenttesting.h"
#include "editor/view/tests/referenceimages.h"
#include "foundation/searchutils.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

TEST_F(DocumentTest, FindResultsTreePicture) {
    TpnOutput panel;
    panel.setPalette(QApplication::style()->standardPalette());
    panel.resize(640, 240);
    panel.show();
    Settle();
    panel.Initialize2(opiFindResults, 0);
    const struct {
        const char* Name;
        const char* Text;
    } files[] = {
        {"/srv/shop/src/Cart.php", "<?php\r\n$total = $cart->total();\r\n"
                                   "\tif ($total > 100) { $total = discount($total); }\r\n"},
        {"/srv/shop/tests/CartTest.php", "<?php\r\n// the total of an empty cart\r\n"
                                         "$this->assertSame(0, $cart->total());\r\n"},
    };
    for (const auto& f : files) {
        const QString text = QString::fromUtf8(f.Text);
        panel.vstAddLoadTree_FindResults(
            QString::fromUtf8(f.Name), text, true, false,
            FindMatchesPlain(text, QStringLiteral("total"), false, true, false, false, 0, 0),
            TpnOutput::imgFindFile);
        panel.vstAddLoadTree_UpdateStatus(0, 0, 1, 1);
    }
    panel.vstAddLoadTree_UpdateStatus(0, 0, 0, 0);
    // Two files stay closed at the end of the search: opened as the user opens them.
    panel.vstOutput()->expandAll();
    Settle();
    ExpectLooksLike(panel, "output-find-results");
}
