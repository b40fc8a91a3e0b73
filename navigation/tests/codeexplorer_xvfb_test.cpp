// The Code Explorer as it looks on a PHP class, on a real X server, against a reviewed picture
// (CORVEL_REGENERATE=1 writes it again; look at it before committing it).
#include "navigation/codeexplorer.h"

#include "documents/tests/documenttesting.h"
#include "editor/view/tests/referenceimages.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QPalette>
#include <QTreeView>

#include <gtest/gtest.h>

// Drives a free-standing panel by hand: a PHP document is opened and made the active child, the
// panel is shown, told its language and run, then synced to an offset in the text before its
// picture is compared. The sample mixes a require, a class constant, private and static
// properties, public and private methods, a free function and a global used twice, so editing it
// changes the picture as well.
TEST_F(DocumentTest, CodeExplorerPicture) {
    // Set before the panel runs, because both are global options and not arguments of the calls
    // below.
    AppSettings.PHPExGetVars = true;
    AppSettings.PHPExGroupVars = true;
    TChildForm* form =
        Open(QStringLiteral("/w/shop.php"), QStringLiteral("<?php\n"
                                                           "require_once 'config.php';\n"
                                                           "class Shop {\n"
                                                           "    const LIMIT = 10;\n"
                                                           "    private $items = [];\n"
                                                           "    protected static $count = 0;\n"
                                                           "    public function add($item) {\n"
                                                           "        $this->items[] = $item;\n"
                                                           "    }\n"
                                                           "    private function total() {\n"
                                                           "        return 0;\n"
                                                           "    }\n"
                                                           "}\n"
                                                           "function helper() {}\n"
                                                           "$shop = new Shop();\n"
                                                           "$shop->add(1);\n"));
    ChildFormManager->SetActiveChild(form);
    TpnExplorer panel;
    // The style's own palette keeps the desktop's colours out of the picture, and the fixed size
    // keeps its dimensions equal from run to run.
    panel.setPalette(QApplication::style()->standardPalette());
    panel.resize(260, 420);
    panel.show();
    Settle();
    panel.SetCurrentLang(elPHP);
    panel.ExecuteExplorer(true);
    // The caret in add(): its entry selected.
    panel.SyncCodeExplorer(
        int(form->Editor()->Lines().Text().indexOf(QLatin1String("$this->items"))), 9);
    // The offset above is unambiguous: "$this->items" first stands in the body of add(), as the
    // property is declared as plain "$items".
    Settle();
    ExpectLooksLike(panel, "codeexplorer-php-class");
}
