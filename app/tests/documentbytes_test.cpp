// What a person's edits leave on disk, through the assembled window.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/documentsave.h"
#include "editor/view/easyeditor.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

} // namespace

// Opening, typing and saving writes back every byte nobody changed: tabs stay tabs, the line
// breaks and the final break stay.
TEST(DocumentBytes, TypingAndSavingKeepsWhatWasNotEdited) {
    const struct {
        const char* Name;
        QByteArray Before;
        QByteArray After; // after "x" typed at the end of the first line and Ctrl+S
    } cases[] = {
        {"tabs.php", "<?php\n\tfunction f() {\n\t\treturn 1;\n\t}\n",
         "<?phpx\n\tfunction f() {\n\t\treturn 1;\n\t}\n"},
        {"crlf.php", "<?php\r\n\techo 1;\r\n", "<?phpx\r\n\techo 1;\r\n"},
        {"nofinal.html", "<p>\n\t<b>a</b>", "<p>x\n\t<b>a</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = TestHome() + u'/' + QString::fromLatin1(c.Name);
        WriteBytes(name, c.Before);
        TChildForm* form = OpenTestFile(name);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        PressKey(editor, Qt::Key_End);
        TypeText(editor, QStringLiteral("x"));
        PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
        EXPECT_EQ(FileBytes(name), c.After);
        CloseAllTestDocuments();
    }
}
