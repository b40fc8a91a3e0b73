/*
 * Turns the flat layout list of the main menu into static HTML, one page per menu and an index
 * that links to them. A single pass over the layout opens and closes nested lists as the items'
 * depth rises and falls, and looks commands up by name in the action table. Captions and hints are
 * escaped as they enter a fragment; finished fragments go into the shared page frame as they are.
 * Nothing is written to disk: the caller gets file names with their contents, the index first.
 */
#include "commands/menuguide.h"

#include "commands/actiontable.h"
#include "commands/mainmenus.h"

#include <QHash>

namespace {

// A caption as the menu shows it: "&" marks the access key, "&&" is a plain "&".
QString ShownCaption(const QString& Caption) {
    // A lone "&" is dropped, also at the very end, and the second of a pair is skipped so that it
    // is not read as an access key: "Find && &Replace" gives "Find & Replace".
    QString shown;
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != u'&') {
            shown += Caption[i];
        } else if (i + 1 < Caption.size() && Caption[i + 1] == u'&') {
            shown += u'&';
            ++i;
        }
    }
    return shown;
}

QString Escaped(const QString& Text) {
    return Text.toHtmlEscaped();
}

// The top and bottom of every page: the guide's style sheet and a way back to the index.
QString Page(const QString& Title, const QString& Trail, const QString& Body) {
    // Title is escaped here, but Trail and Body must already be HTML. One arg call takes all three
    // values and replaces the markers in a single pass, so a "%1" inside a body stays text.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, "
                          "initial-scale=1\">\n<title>%1 - Corvel PHP Guide</title>\n"
                          "<link rel=\"stylesheet\" href=\"guide.css\">\n</head>\n<body>\n"
                          "<nav class=\"trail\"><a href=\"index.html\">Corvel PHP Guide</a>%2"
                          "</nav>\n<main>\n<h1>%1</h1>\n%3</main>\n</body>\n</html>\n")
        .arg(Escaped(Title), Trail, Body);
}

// One command as a row: the caption, the default key, what it does (the hint's status text).
QString CommandRow(const TActionRow& Row) {
    const QString hint = QString::fromUtf8(Row.Hint);
    // The part after the first bar is shown, or the whole hint if it has no bar: "Open|Opens a
    // file" gives "Opens a file".
    const qsizetype bar = hint.indexOf(u'|');
    const QString what = bar < 0 ? hint : hint.mid(bar + 1);
    const QString key = QString::fromUtf8(Row.ShortCut);
    return QStringLiteral("<li><span class=\"command\">%1</span>%2%3</li>\n")
        .arg(Escaped(ShownCaption(QString::fromUtf8(Row.Caption))),
             key.isEmpty() ? QString() : QStringLiteral(" <kbd>%1</kbd>").arg(Escaped(key)),
             what.isEmpty() ? QString() : QStringLiteral(" &ndash; %1").arg(Escaped(what)));
}

struct TMenuPage {
    QString Name;    // the menu's object name
    QString Caption; // as shown
    QString Body;
};

} // namespace

QString MenuGuideFileName(const QString& MenuObjectName) {
    QString name = MenuObjectName;
    if (name.startsWith(QLatin1String("Menu")))
        name.remove(0, 4);
    return QStringLiteral("menu-") + name.toLower() + QStringLiteral(".html");
}

QList<TGuideFile> MenuGuidePages() {
    // The hash keeps pointers into the action table, so the table must stay in place while the
    // pages are built. Should a name occur twice, the later row wins.
    QHash<QString, const TActionRow*> rows;
    for (const TActionRow& row : ActionTable())
        rows.insert(QString::fromLatin1(row.Name), &row);

    QList<TMenuPage> menus;
    // The lists open below the menu, one per depth.
    int openLists = 0;
    bool inMenu = false;
    // A sub-menu whose items have not come yet: with none (External Programs) the program
    // fills it.
    int pendingSub = -1;
    // Closes lists until no more than Depth are open. A nested list sits inside its sub-menu's
    // item, so going from 2 lists to 1 ends the list and that item, while going from 1 to 0 ends
    // just the list. A sub-menu still pending at this depth or deeper got no items and is finished
    // with the note.
    const auto closeTo = [&](int Depth) {
        if (pendingSub >= Depth)
            menus.last().Body += QStringLiteral(" &ndash; filled by the program</li>\n");
        pendingSub = -1;
        while (openLists > Depth) {
            menus.last().Body += QStringLiteral("</ul>\n");
            if (--openLists > 0)
                menus.last().Body += QStringLiteral("</li>\n");
        }
    };
    for (const TMenuLayoutItem& item : MainMenuLayout()) {
        if (item.Depth == 0) {
            if (inMenu)
                closeTo(0);
            // A top-level entry of another kind ends the menu, and what lies below it is skipped
            // until the next menu starts.
            inMenu = item.Kind == TMenuLayoutItem::ikMenu;
            if (inMenu)
                menus.append({item.Name, ShownCaption(item.Caption), QString()});
            continue;
        }
        if (!inMenu)
            continue;
        // This item is deeper than the waiting sub-menu, so the sub-menu has content and its open
        // item will hold a nested list.
        if (item.Depth > pendingSub && pendingSub >= 0) {
            menus.last().Body += u'\n';
            pendingSub = -1;
        }
        closeTo(item.Depth);
        while (openLists < item.Depth) {
            menus.last().Body += QStringLiteral("<ul>\n");
            ++openLists;
        }
        QString& body = menus.last().Body;
        switch (item.Kind) {
        case TMenuLayoutItem::ikSeparator:
            body += QStringLiteral("<li class=\"separator\" aria-hidden=\"true\"></li>\n");
            break;
        case TMenuLayoutItem::ikSubMenu:
            // Its items follow one level deeper; the item is closed with them.
            body += QStringLiteral("<li><span class=\"submenu\">%1</span>")
                        .arg(Escaped(ShownCaption(item.Caption)));
            pendingSub = item.Depth;
            break;
        case TMenuLayoutItem::ikList:
            body += QStringLiteral("<li><span class=\"submenu\">%1</span> &ndash; a list the "
                                   "program fills as the menu opens</li>\n")
                        .arg(Escaped(ShownCaption(item.Caption)));
            break;
        case TMenuLayoutItem::ikAction:
            // A name the table does not have is not in the program's menu either.
            if (const TActionRow* row = rows.value(item.Name); row && !(row->Flags & afHidden))
                body += CommandRow(*row);
            break;
        default:
            break;
        }
    }
    // Lists are closed when a later item comes, so the last menu needs its own close.
    if (inMenu)
        closeTo(0);

    QList<TGuideFile> files;
    QString index = QStringLiteral(
        "<p>The menu bar's menus and what each command in them does, with its key where it has "
        "one by default (keys can be changed under Tools &gt; Keyboard Shortcuts). A command "
        "whose part of the program is not there yet is greyed in the menu, and its hint in the "
        "status bar says what it waits for.</p>\n<ul class=\"menus\">\n");
    for (const TMenuPage& menu : menus) {
        const QString file = MenuGuideFileName(menu.Name);
        index +=
            QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(file, Escaped(menu.Caption));
        files.append(
            {file, Page(menu.Caption + QStringLiteral(" menu"),
                        QStringLiteral(" &rsaquo; <a href=\"menus.html\">Menus</a>"), menu.Body)});
    }
    index += QStringLiteral("</ul>\n");
    files.prepend({QStringLiteral("menus.html"), Page(QStringLiteral("Menus"), QString(), index)});
    return files;
}
