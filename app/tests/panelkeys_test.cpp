// The panels by keyboard in the assembled window: a command that shows a panel gives its natural
// first control the focus, Escape in a panel goes back to the document, and Ctrl+F6 and
// Shift+Ctrl+F6 walk from the document through the panels shown and back. F6 stays the File
// Manager's key. Every key goes to the control that has the focus, as the keyboard's do.
#include "app/program.h"
#include "app/tests/inspectorsteps.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "authoring/inspector.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "navigation/codeexplorer.h"
#include "platform/propertygrid.h"
#include "platform/qmlistview.h"
#include "remote/filexpanel.h"
#include "search/outputpanel.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TToolPanels& Panels() {
    return *TestProgram().Window().ToolPanels();
}

// A key pressed where the focus is.
void Press(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    PressKey(focus, Key, Mods);
}

// Where the focus is, for a failure message: the panel it lies in, else its class.
std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "nothing";
    for (QDockWidget* d : Panels().Panels())
        if (d->isAncestorOf(focus))
            return d->objectName().toStdString() + " (" + focus->metaObject()->className() + ")";
    return focus->metaObject()->className();
}

bool Holds(const QWidget* Control) {
    const QWidget* focus = QApplication::focusWidget();
    return Control && focus && (focus == Control || Control->isAncestorOf(focus));
}

bool EditorHasFocus() {
    return Holds(GetActiveEditor());
}

// One panel: its dock name, the command that shows it, and the control a person expects to
// type into once it is shown.
struct TPanelRow {
    const char* Panel;
    const char* Command;
    std::function<QWidget*()> FirstControl;
};

const TPanelRow PanelRows[] = {
    {"dockPanelFileExplorer", "ActFileExplorer",
     []() -> QWidget* {
         return TpnFilex::Instance() ? TpnFilex::Instance()->ShellTree() : nullptr;
     }},
    {"dockPanelOutput", "ActWinOutput",
     []() -> QWidget* {
         return TpnOutput::Instance() ? TpnOutput::Instance()->lvOutput() : nullptr;
     }},
    {"dockPanelCodeExplorer", "ActCodeExplorer",
     []() -> QWidget* {
         return TpnExplorer::Instance() ? TpnExplorer::Instance()->Tree() : nullptr;
     }},
    {"dockPanelInspector", "ActInspector",
     []() -> QWidget* {
         return TpnInspector::Instance() ? TpnInspector::Instance()->Inspector : nullptr;
     }},
};

class PanelKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        CloseAllTestDocuments();
        for (const auto& info : TToolPanels::PanelInfos())
            Panels().ClosePanel(info.Name);
        FForm = OpenMarked("keys.html", "<html><body>\n<p |class=\"a\">text</p>\n</body></html>\n");
        ASSERT_NE(FForm, nullptr);
        FForm->Editor()->setFocus();
        ASSERT_TRUE(WaitUntil(EditorHasFocus));
        FText = MarkedText(FForm->Editor());
        FBytes = FileBytes(FForm->FName);
    }
    void TearDown() override {
        for (const auto& info : TToolPanels::PanelInfos())
            Panels().ClosePanel(info.Name);
        CloseAllTestDocuments();
    }
    // Shows a panel through its menu item, as a person does.
    void ShowPanel(const TPanelRow& Row) {
        if (!Panels().IsPanelOpen(S(Row.Panel))) {
            ASSERT_TRUE(ClickMenuCommand(Row.Command)) << Row.Command;
        }
        ASSERT_TRUE(Panels().IsPanelOpen(S(Row.Panel))) << Row.Panel;
    }
    TChildForm* FForm = nullptr;
    QString FText;
    QByteArray FBytes;
};

// The command gives the panel's first control the focus; Escape there hands it back to the
// document, whose text no key changed.
TEST_F(PanelKeys, ACommandFocusesItsPanelAndEscapeGoesBackToTheDocument) {
    for (const TPanelRow& row : PanelRows) {
        SCOPED_TRACE(row.Panel);
        ShowPanel(row);
        QWidget* first = row.FirstControl();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(WaitUntil([first] { return Holds(first); })) << "focus in " << FocusName();
        Press(Qt::Key_Escape);
        EXPECT_TRUE(WaitUntil(EditorHasFocus)) << "focus in " << FocusName();
        EXPECT_TRUE(Panels().IsPanelOpen(S(row.Panel)));
        EXPECT_EQ(MarkedText(FForm->Editor()), FText);
    }
    EXPECT_EQ(FileBytes(FForm->FName), FBytes);
}

// Escape that a control of the panel uses is its own: in the Inspector's open cell editor it
// cancels what was typed there (nothing reaches the document) before the grid sends the focus
// back to the document.
TEST_F(PanelKeys, EscapeInAnOpenCellEditorCancelsItFirst) {
    ShowPanel(PanelRows[3]);
    ASSERT_TRUE(WaitUntil([] { return ShownInspectorRows() > 0; }));
    QWidget* cell = ClickInspectorCell(0);
    ASSERT_NE(cell, nullptr) << "focus in " << FocusName();
    ASSERT_NE(cell, TpnInspector::Instance()->Grid()->View());
    TypeText(cell, S("zz"));
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil(EditorHasFocus)) << "focus in " << FocusName();
    EXPECT_EQ(MarkedText(FForm->Editor()), FText);
    EXPECT_EQ(FileBytes(FForm->FName), FBytes);
}

// Ctrl+F6 from the document: each panel shown on screen in a fixed order, then the document;
// Shift+Ctrl+F6 the same way back. A panel behind another tab is passed over.
TEST_F(PanelKeys, CtrlF6WalksThroughThePanelsShownAndBack) {
    // The Code Explorer shares the File Explorer's place and is then behind it.
    for (const TPanelRow& row : PanelRows)
        ShowPanel(row);
    QDockWidget* filesDock = Panels().Panel(S("dockPanelFileExplorer"));
    TestProgram().Window().tabifyDockWidget(filesDock, Panels().Panel(S("dockPanelCodeExplorer")));
    filesDock->raise();
    FForm->Editor()->setFocus();
    ASSERT_TRUE(WaitUntil(EditorHasFocus));

    const TPanelRow& files = PanelRows[0];
    const TPanelRow& messages = PanelRows[1];
    const TPanelRow& inspector = PanelRows[3];
    // The ring: the document, the File Explorer, the Inspector, the Messages panel.
    const std::function<QWidget*()> ring[] = {[] { return GetActiveEditor(); }, files.FirstControl,
                                              inspector.FirstControl, messages.FirstControl};
    const int count = int(std::size(ring));
    for (int i = 1; i <= count; ++i) {
        Press(Qt::Key_F6, Qt::ControlModifier);
        QWidget* expected = ring[i % count]();
        EXPECT_TRUE(Holds(expected)) << "step " << i << ": focus in " << FocusName();
    }
    for (int i = count - 1; i >= 0; --i) {
        Press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget* expected = ring[i]();
        EXPECT_TRUE(Holds(expected)) << "back to " << i << ": focus in " << FocusName();
    }
    EXPECT_EQ(MarkedText(FForm->Editor()), FText);
}

// Without a panel shown the keys leave the focus where it is; F6 is the File Manager's.
TEST_F(PanelKeys, WithoutPanelsTheFocusStaysAndF6OpensTheFileManager) {
    Press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_TRUE(EditorHasFocus()) << "focus in " << FocusName();
    ShowPanel(PanelRows[1]);
    FForm->Editor()->setFocus();
    ASSERT_TRUE(WaitUntil(EditorHasFocus));
    TOpenedAddresses opened;
    Press(Qt::Key_F6);
    ASSERT_EQ(opened.Urls.size(), 1);
    EXPECT_EQ(opened.Urls[0].toLocalFile(), QFileInfo(FForm->FName).absolutePath());
    EXPECT_TRUE(EditorHasFocus()) << "focus in " << FocusName();
}

} // namespace
