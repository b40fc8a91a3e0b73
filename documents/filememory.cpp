/*
 * Stores and reapplies a window's caret, scroll position, bookmarks, preview choice and folds,
 * using one section of an INI-style file per document. Saving and loading both go through
 * WithMemoryFile, which works out the section and file names, opens the file for that one call and
 * hands both to a lambda. Saving erases the section and builds it again, while loading checks each
 * value against the present text before using it. The two directions share the key names and the
 * global AppSettings switches, so a value is read back only while its setting is on.
 */
#include "documents/filememory.h"

#include "documents/childform.h"
#include "documents/foldregions.h"
#include "foundation/datafiles.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QComboBox>

#include <exception>

namespace {

// Saving and loading share these names; a changed string leaves values already stored under the
// old one unread.
const QString KeyCursor = QStringLiteral("Cursor");
const QString KeyTopLine = QStringLiteral("TopLine");
const QString KeyPreviewFile = QStringLiteral("PreviewFile");
const QString KeyIncCollapse = QStringLiteral("IncCollapse");
const QString KeyDecCollapse = QStringLiteral("DecCollapse");
const QString KeyVisible = QStringLiteral("sVisible");
const QString KeyLineVisible = QStringLiteral("sLineVisible");
const QString KeyExpanded = QStringLiteral("sExpanded");

QString BookmarkKey(int Number) {
    return QStringLiteral("Bookmark") + QString::number(Number);
}

// The section of a window's document; empty when it has none: untitled documents, and names
// a section header cannot hold (a line break would split it into two names).
QString SectionOf(const TChildForm* Form) {
    // A non-empty result also vouches for the window and its editor, which is why the lambdas
    // dereference Form->Editor() unchecked.
    if (!Form || !Form->Editor() || Form->FName.isEmpty() || Form->FName.startsWith(u'*') ||
        Form->FName.contains(u'\n') || Form->FName.contains(u'\r'))
        return QString();
    return Form->FName;
}

// Either setting alone is enough, both for storing folds and for bringing them back.
bool FoldingOn() {
    return AppSettings.CodeCollapse || AppSettings.CodeCollapse2;
}

// Runs Work on the memory file and the window's section in it; a document without a section,
// or a memory file that cannot be used, is passed over (What names the step for the log).
template <class F> void WithMemoryFile(TChildForm* Form, const char* What, F&& Work) {
    const QString section = SectionOf(Form);
    const QString fileName = FileMemoryFileName();
    if (section.isEmpty() || fileName.isEmpty())
        return;
    try {
        TMemDataFile file(fileName);
        // Must come before Work: erasing or reading a section looks it up by name, and names that
        // differ only in case are different files.
        file.SetCaseSensitiveSections(true);
        Work(file, section);
    } catch (const std::exception& e) {
        qWarning("The memory of %s was not %s: %s", qPrintable(section), What, e.what());
    }
}

} // namespace

QString FileMemoryFileName() {
    const QString& folder = UserSettingsFolder();
    // Joined without a separator, so the folder has to end with one.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("memory.ini");
}

void SaveFileMemory(TChildForm* Form, bool SkipFolding) {
    WithMemoryFile(Form, "saved", [Form, SkipFolding](TMemDataFile& file, const QString& section) {
        // Starting from nothing drops values whose setting is now off, and under SkipFolding the
        // fold lists of an earlier save as well.
        file.EraseSection(section);
        TEasyEdit& editor = *Form->Editor();
        const TAppSettings& s = AppSettings;
        if (s.RememberCursorPos) {
            const int cursor = editor.SelStart();
            if (cursor > 0) {
                file.WriteInteger(section, KeyCursor, cursor);
                file.WriteInteger(section, KeyTopLine, editor.WindowLine());
            }
        }
        if (s.RememberBookmarks) {
            for (int n = 0; n <= 9; ++n) {
                // Only the line is kept; the column is lost and loading puts the bookmark at
                // column 0.
                QPoint point;
                if (editor.EditSource()->FindBookMark(n, point))
                    file.WriteInteger(section, BookmarkKey(n), point.y());
                else
                    file.DeleteKey(section, BookmarkKey(n));
            }
        }
        if (!SkipFolding) {
            QString inc, dec, expanded, lineVisible, visible;
            if (FoldingOn())
                SaveFoldState(editor, inc, dec, expanded, lineVisible, visible);
            file.WriteString(section, KeyIncCollapse, inc);
            file.WriteString(section, KeyDecCollapse, dec);
            file.WriteString(section, KeyVisible, visible);
            file.WriteString(section, KeyLineVisible, lineVisible);
            file.WriteString(section, KeyExpanded, expanded);
        }
        if (s.RememberPreviewFile) {
            const QComboBox* box = Form->cbxFileLocation();
            // Index 0 and -1 (no entry chosen) both store nothing.
            if (box && box->currentIndex() > 0)
                file.WriteString(section, KeyPreviewFile, box->currentText());
            else
                file.DeleteKey(section, KeyPreviewFile);
        }
        file.UpdateFile();
    });
}

void LoadFileMemory(TChildForm* Form) {
    WithMemoryFile(Form, "applied", [Form](TMemDataFile& file, const QString& section) {
        if (!file.SectionExists(section))
            return;
        TEasyEdit& editor = *Form->Editor();
        TCustomEasyEditSource& document = *editor.EditSource();
        const TAppSettings& s = AppSettings;
        if (s.RememberCursorPos) {
            // A file that shrank since keeps the caret where it is.
            const int cursor = file.ReadInteger(section, KeyCursor, 0);
            if (cursor > 0 && cursor < editor.GetTextLen())
                editor.SetSelStart(cursor);
            const int top = file.ReadInteger(section, KeyTopLine, 0);
            if (top > 0 && top < editor.VisibleLineCount())
                editor.SetWindowLine(top);
            // Read back after the moves above, so the mark lands where the caret really is, even
            // if the stored offset was refused.
            const QPoint caret = editor.CurrentPosition();
            document.PlaceNavigateBackMark(caret.y(), caret.x(), caret, true);
        }
        if (s.RememberBookmarks) {
            // A bookmark of a line the text no longer has would point nowhere.
            for (int n = 0; n <= 9; ++n) {
                // The default is -1 because 0 is a valid line; with 40 lines, 0 to 39 are
                // accepted.
                const int line = file.ReadInteger(section, BookmarkKey(n), -1);
                if (line >= 0 && line < editor.LineCount())
                    document.SetBookMark(n, QPoint(0, line));
            }
        }
        if (s.RememberPreviewFile) {
            const QString preview = file.ReadString(section, KeyPreviewFile);
            QComboBox* box = Form->cbxFileLocation();
            if (box && !preview.isEmpty()) {
                const int index = box->findText(preview);
                // A name no longer in the list can only be shown as typed text, so a box that is
                // not editable keeps its present choice.
                if (index >= 0)
                    box->setCurrentIndex(index);
                else if (box->isEditable())
                    box->setEditText(preview);
            }
        }
        if (FoldingOn()) {
            const QString inc = file.ReadString(section, KeyIncCollapse);
            // Without this test, empty lists would make RestoreFoldState clear the fold marks and
            // levels of every line.
            if (!inc.isEmpty())
                RestoreFoldState(editor, inc, file.ReadString(section, KeyDecCollapse),
                                 file.ReadString(section, KeyExpanded),
                                 file.ReadString(section, KeyLineVisible),
                                 file.ReadString(section, KeyVisible));
        }
    });
}
