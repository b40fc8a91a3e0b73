/*
 * Binds the markup commands by name to edits of the active document. ConnectMarkupCommands
 * registers a handler for each; those for documents receive the form and pass ready-made text to
 * MarkupAuthoring, or replace the selection through ConvertSelection. The text rules in the middle
 * (entities, line breaks, stamps, style blocks) work on the strings and times given to them and
 * leave the editor alone. CollectStyleBlocks and StyleBlockRanges belong together:
 * ConvertStyleBlocks writes what the first gathers to a file and then cuts what the second
 * locates.
 */
#include "commands/markupcommands.h"

#include "commands/authoring.h"
#include "commands/commandediting.h"
#include "commands/dataactions.h"
#include "commands/htmlentities.h"
#include "commands/tagdialogs.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/markuptags.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/helplookups.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

// When set, supplies the moment for both stamp commands in place of the current time. It is looked
// at on each use, so it can be set or emptied at any time.
std::function<QDateTime()> OnStampClock;

namespace {

QDateTime StampClock() {
    return OnStampClock ? OnStampClock() : QDateTime::currentDateTime();
}

bool IsMarkdown(const TChildForm& Form) {
    return Form.DocType == dtMarkdown;
}

// The selected text of the active editor replaced by Convert's result; nothing without a
// selection.
void ConvertSelection(const std::function<QString(const QString&)>& Convert) {
    TEasyEdit* e = GetActiveEditor();
    if (!e || !e->SelAvail())
        return;
    // The result is written back only if it differs, so a conversion with nothing to convert
    // leaves the document untouched.
    const QString selected = e->SelText();
    const QString converted = Convert(selected);
    if (converted != selected)
        e->SetSelText(converted);
}

// Passes the opening and closing parts separately to InsertIntoHead. For XHTML the CDATA marks
// stand inside CSS comments: an XML parser sees the section, a CSS parser skips the marks.
// CollectStyleBlocks removes the same marks again.
void InsertStyleBlock(TChildForm& Form) {
    QString open = QStringLiteral("<style type=\"text/css\">\r\n");
    QString close = QStringLiteral("\r\n</style>");
    if (UseXhtmlSyntax()) {
        open += QStringLiteral("/*<![CDATA[*/\r\n");
        close.prepend(QStringLiteral("\r\n/*]]>*/"));
    }
    MarkupAuthoring().InsertIntoHead(open, close);
    Form.ManageActns(true);
}

// Moves the style elements of the page into a style sheet the user names, linked in their
// place.
void ConvertStyleBlocks(TChildForm& Form) {
    TEasyEdit& e = *Form.Editor();
    const QString text = Form.CrLfText();
    // Each block found adds a leading line break, so the test trims first; pages whose style
    // elements are all blank also end here with the message.
    const QString collected = CollectStyleBlocks(text);
    if (collected.trimmed().isEmpty()) {
        AskDocumentQuestion(strNoStyleBlocks, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    // A name starting with "*" marks a page that has no file yet. If it still starts so after Save
    // As, no file was made and the command stops. Answering Cancel goes on without a file, and the
    // folder offered for the sheet is then empty.
    if (Form.FName.startsWith(u'*')) {
        if (AskDocumentQuestion(strNeedSave, QMessageBox::Question,
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
            Form.SaveFileAs(false);
            if (Form.FName.startsWith(u'*'))
                return;
        }
    }
    const QString folder =
        Form.FName.startsWith(u'*') ? QString() : QFileInfo(Form.FName).absolutePath() + u'/';
    const QString sheet =
        AskSaveFileName(QStringLiteral("Save Style Sheet"),
                        QStringLiteral("Cascading Style Sheets (*.css)|*.css|All Files (*.*)|*.*"),
                        folder, QStringLiteral("CSS"));
    if (sheet.isEmpty())
        return;
    QString error;
    // The sheet ends with a line break, and its breaks are those of new documents.
    const QString lineBreak = AppSettings.TextFormat == 1   ? QStringLiteral("\n")
                              : AppSettings.TextFormat == 2 ? QStringLiteral("\r")
                                                            : QStringLiteral("\r\n");
    const QString sheetText =
        QString(collected + QStringLiteral("\r\n")).replace(QLatin1String("\r\n"), lineBreak);
    // The sheet is written before the page is touched, so a failed write leaves the style elements
    // where they are.
    if (!SaveTextToFile(sheetText, sheet, EncodingFromCode(AppSettings.DefaultEncoding), &error)) {
        ShowDocumentError(
            error.isEmpty() ? QStringLiteral("The style sheet %1 could not be written.").arg(sheet)
                            : error);
        return;
    }
    // Located in the text as it is now, with CR LF breaks, the form in which StyleBlockRanges
    // counts.
    const auto ranges = StyleBlockRanges(Form.CrLfText());
    // Cutting from the last block to the first keeps the earlier offsets valid. With blocks at 10
    // (length 30) and 100 (length 40), cutting the first one first would move the second to 70.
    // All cuts make one undo step.
    InOneUndoStep(*e.EditSource(), [&] {
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            ReplaceEditorRange(e, it->first, it->second, QString());
        e.SetSelStart(0);
    });
    // The address is made relative to the active document and escaped for use inside the quoted
    // attribute.
    QString link = QStringLiteral("<link rel=\"stylesheet\" href=\"") +
                   AttributeText(LinkAddressOfPath(MakeRelativeToActiveDocument(sheet))) +
                   QStringLiteral("\" type=\"text/css\"");
    link += UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">");
    MarkupAuthoring().InsertIntoHead(link, QString());
}

// Hands over the text before the list, before each line, after each line and after the list.
// Markdown needs only the line prefix, and "1. " can repeat because Markdown counts the items
// itself.
void ListCommand(TChildForm& Form, bool Numbered) {
    TMarkupAuthoring& tools = MarkupAuthoring();
    if (IsMarkdown(Form)) {
        tools.WrapLinesInList(QString(), Numbered ? QStringLiteral("1. ") : QStringLiteral("- "),
                              QString(), QString());
        return;
    }
    const QString tag = Numbered ? QStringLiteral("ol") : QStringLiteral("ul");
    tools.WrapLinesInList(u'<' + tag + u'>', GetIndentString() + QStringLiteral("<li>"),
                          QStringLiteral("</li>"), QStringLiteral("</") + tag + u'>');
}

// Level 3 puts "### " before the text in Markdown and an h3 element round it elsewhere. Levels
// outside 1 to 6 do nothing, which covers an action whose tag is 0.
void HeadingCommand(TChildForm& Form, int Level) {
    if (Level < 1 || Level > 6)
        return;
    if (IsMarkdown(Form)) {
        MarkupAuthoring().SurroundWithMarkup(QString(Level, u'#') + u' ', QString());
        return;
    }
    const QString n = QString::number(Level);
    MarkupAuthoring().SurroundWithMarkup(QStringLiteral("<h") + n + u'>',
                                         QStringLiteral("</h") + n + u'>');
}

} // namespace

// ---- Plain rules --------------------------------------------------------------------------------

QString ConvertHTMLEntities(const QString& Text, bool FromEntities, const QString& DataFile) {
    // The table is loaded from DataFile on each call, so an empty text returns before that.
    // FromEntities picks the direction: true turns entities into characters, false the reverse.
    if (Text.isEmpty())
        return Text;
    const TEntityTable table = TEntityTable::FromFile(DataFile);
    return FromEntities ? table.FromEntities(Text) : table.ToEntities(Text);
}

// Uses the table in the program's data folder. ProgramFolder() has to end with a separator, since
// the rest of the path is simply appended.
QString ConvertHTMLEntities(const QString& Text, bool FromEntities) {
    return ConvertHTMLEntities(Text, FromEntities,
                               ProgramFolder() + QStringLiteral("data/entities.ini"));
}

// Puts a br tag before each line break and keeps the break. CR LF is the first alternative in the
// pattern, so the pair counts as one break and gets one tag, not two. A last line without a break
// gets none.
QString WithLineBreakTags(const QString& Text, bool Xhtml) {
    // Each break as the text has it: CR LF, LF or CR.
    static const QRegularExpression breaks(QStringLiteral("(\r\n|\n|\r)"));
    QString result = Text;
    return result.replace(breaks, (Xhtml ? QStringLiteral("<br />") : QStringLiteral("<br>")) +
                                      QStringLiteral("\\1"));
}

// The date stands between two HTML comments, which a browser does not show. Its form is the system
// locale's short one, so the text depends on the user's settings.
QString DateStampText(const QDateTime& Now) {
    return QStringLiteral("<!--%DateStamp%-->") +
           QLocale::system().toString(Now.date(), QLocale::ShortFormat) + QStringLiteral("<!---->");
}

// Built like the date stamp but with its own marker. Date and time come from the same Now, so they
// cannot fall on either side of midnight.
QString TimeStampText(const QDateTime& Now) {
    const QLocale locale = QLocale::system();
    return QStringLiteral("<!--%TimeStamp%-->") +
           locale.toString(Now.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(Now.time(), QLocale::ShortFormat) + QStringLiteral("<!---->");
}

// Searches a lower-cased copy so that tags match in either case, but takes the contents from Text
// by position, which keeps their case. Positions in a block count from 1. Contents "a{}" and "b{}"
// give both texts in page order, each after a CR LF.
QString CollectStyleBlocks(const QString& Text) {
    QString collected;
    ForEachTagBlock(Text.toLower(), QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        // A block without an end is passed over; StyleBlockRanges makes the same test, so nothing
        // is cut that was not collected.
        if (Block.TagEnd <= 0)
            return;
        QString contents = Text.mid(Block.Position - 1, Block.Contents.size());
        for (const char* marker : {"<!--", "-->", "/*<![CDATA[*/", "/*]]>*/"})
            contents.remove(QLatin1String(marker));
        collected += QStringLiteral("\r\n") + contents.trimmed();
    });
    return collected;
}

// Gives each block as a start counted from 0 and a length, tags included. TagStart 11 and TagEnd
// 51 give start 10 and length 40, or 42 when a CR LF follows, so that no blank line stays behind.
// Text must have CR LF breaks for that.
std::vector<std::pair<int, int>> StyleBlockRanges(const QString& Text) {
    std::vector<std::pair<int, int>> ranges;
    ForEachTagBlock(Text.toLower(), QStringLiteral("style"), [&](const TMarkupBlock& Block) {
        if (Block.TagEnd <= 0)
            return;
        const int start = Block.TagStart - 1;
        int end = Block.TagEnd - 1; // 0-based, just after the closing ">"
        if (QStringView(Text).mid(end, 2) == QLatin1String("\r\n"))
            end += 2;
        ranges.emplace_back(start, end - start);
    });
    return ranges;
}

// ---- The commands -------------------------------------------------------------------------------

QStringList ConnectMarkupCommands(TDataActions& Actions, TLarkwell& Window) {
    // Passed to each registration and returned at the end as the list of connected names.
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void(TChildForm&)> Run) {
        ConnectDocumentCommand(Actions, &Window, Name, std::move(Run), connected);
    };
    // The handlers keep the bare pointers Open and Close, so callers must pass string literals,
    // which last as long as the program.
    const auto wrap = [&](const char* Name, const char* Open, const char* Close) {
        connect(Name, [Open, Close](TChildForm&) {
            MarkupAuthoring().SurroundWithMarkup(QLatin1String(Open), QLatin1String(Close));
        });
    };

    connect("ActSelectTag", [](TChildForm& F) { F.SelectTag(); });
    connect("ActSelectContent", [](TChildForm& F) { F.SelectTextBetweenTags(); });
    connect("ActSelectTagBlock", [](TChildForm& F) { F.FindClosingTag(); });
    connect("ActDeleteTag", [](TChildForm& F) { F.DelTag(); });
    // The XHTML question is asked when the command runs, because the answer can differ between
    // documents.
    connect("ActHTMLBreak", [](TChildForm&) {
        MarkupAuthoring().InsertMarkup(UseXhtmlSyntax() ? QStringLiteral("<br />")
                                                        : QStringLiteral("<br>"));
    });
    connect("ActHTMLSpace",
            [](TChildForm&) { MarkupAuthoring().InsertMarkup(QStringLiteral("&nbsp;")); });
    wrap("ActHTMLParagraph", "<p>", "</p>");
    wrap("ActHTMLCellTd", "<td>", "</td>");
    wrap("ActHTMLRow", "<tr>", "</tr>");
    wrap("ActHTMLSupScr", "<sup>", "</sup>");
    wrap("ActHTMLSubScr", "<sub>", "</sub>");
    wrap("ActHTMLNoframes", "<noframes>", "</noframes>");
    // HTML 5 has no big element, so there both commands write a span with a relative font size;
    // other doctypes get the old elements.
    for (const bool big : {true, false})
        connect(big ? "ActHTMLBig" : "ActHTMLSmall", [big](TChildForm&) {
            if (GetDocumentDoctype() == u"HTML 5")
                MarkupAuthoring().WrapInStyledSpan(QStringLiteral("font-size"),
                                                   big ? QStringLiteral("larger")
                                                       : QStringLiteral("smaller"));
            else if (big)
                MarkupAuthoring().SurroundWithMarkup(QStringLiteral("<big>"),
                                                     QStringLiteral("</big>"));
            else
                MarkupAuthoring().SurroundWithMarkup(QStringLiteral("<small>"),
                                                     QStringLiteral("</small>"));
        });
    // One handler for the six: the level is the command's tag.
    TDataActions* actions = &Actions;
    // The action is looked up and its tag read when the command runs, and HeadingCommand checks
    // the range.
    for (const char* name : {"ActH1", "ActH2", "ActH3", "ActH4", "ActH5", "ActH6"})
        connect(name, [actions, name](TChildForm& F) {
            HeadingCommand(F, ActionTag(actions->Action(QLatin1String(name))));
        });
    connect("ActHTMLUList", [](TChildForm& F) { ListCommand(F, false); });
    connect("ActHTMLOList", [](TChildForm& F) { ListCommand(F, true); });
    connect("ActHTMLStyle", [](TChildForm& F) { InsertStyleBlock(F); });
    connect("ActHTMLConvertStyle", [](TChildForm& F) { ConvertStyleBlocks(F); });
    const struct {
        const char* Name;
        bool Upper;
        bool NamesOnly;
    } cases[] = {{"ActUpperTag", true, false},
                 {"ActUpperTagName", true, true},
                 {"ActLowerTag", false, false},
                 {"ActLowerTagName", false, true}};
    // The entry is captured by copy: the table is local and gone by the time a command runs.
    for (const auto& c : cases)
        connect(c.Name, [c](TChildForm& F) {
            F.UpperTags(c.Upper, c.NamesOnly);
            F.RefreshStatus();
        });
    connect("ActCharsToEntities", [](TChildForm&) {
        ConvertSelection([](const QString& S) { return ConvertHTMLEntities(S, false); });
    });
    connect("ActEntitiesToChars", [](TChildForm&) {
        ConvertSelection([](const QString& S) { return ConvertHTMLEntities(S, true); });
    });
    // The syntax is asked once, before the conversion, and applies to all breaks in the selection.
    connect("ActAddLineBreaks", [](TChildForm&) {
        const bool xhtml = UseXhtmlSyntax();
        ConvertSelection([xhtml](const QString& S) { return WithLineBreakTags(S, xhtml); });
    });
    connect("ActHTMLDateStamp",
            [](TChildForm&) { MarkupAuthoring().InsertMarkup(DateStampText(StampClock())); });
    connect("ActHTMLTimeStamp",
            [](TChildForm&) { MarkupAuthoring().InsertMarkup(TimeStampText(StampClock())); });
    connect("ActHTMLFormatter",
            [](TChildForm& F) { DocumentTools().FormatHtml(F.Editor()->Lines().ToStringList()); });

    // Without a document too.
    ConnectW3ValidatorCommand(
        Actions, Window, "ActHTMLW3Valid",
        [](QString& Temp) { DocumentTools().ShowHtmlValidator(Temp); }, connected);
    // Connected directly, with a handler that takes no form, as are the two commands after it.
    Actions.ConnectCommand(
        QStringLiteral("ActHTMLChar"), &Window, [] { DocumentTools().ShowSpecialCharacters(); },
        &connected);
    Actions.ConnectCommand(
        QStringLiteral("ActHTMLRef"), &Window, [] { OpenHtmlReference(QString()); }, &connected);
    Actions.ConnectCommand(
        QStringLiteral("ActHTMLNewDoc"), &Window,
        [] {
            // The page is filled by the dialog call, and a document is made only if that returns
            // true; otherwise nothing opens.
            QString page;
            if (DocumentTools().ExecNewHTMLDocument(page))
                NewDocument(QStringLiteral("*.htm"), page, true);
        },
        &connected);
    return connected;
}
