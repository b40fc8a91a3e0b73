/*
 * Turns the program's command table and its Preferences dialog into plain lines of text. Both
 * builders clean their captions with PlainCaption and drop empty and repeated entries, so each
 * line tells the reader something new. The second one reads the texts from the live widgets of the
 * dialog it is given.
 */
#include "assistant/aiidedata.h"

#include "commands/actiontable.h"
#include "commands/preferencesdialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStackedWidget>

namespace {

// A caption as the menu shows it: without the accelerator mark and a trailing ellipsis.
QString PlainCaption(const QString& Caption) {
    QString s = Caption;
    // A doubled ampersand stands for a real one, so it is parked as a control character while the
    // single marks are removed: "Find && &Replace..." becomes "Find & Replace".
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(u'\x01', u'&');
    if (s.endsWith(QStringLiteral("...")))
        s.chop(3);
    return s.simplified();
}

} // namespace

QStringList BuildIdeHelpLines() {
    QMap<QString, QStringList> byCategory;
    QStringList order;
    for (const TActionRow& row : ActionTable()) {
        const QString caption = PlainCaption(QString::fromUtf8(row.Caption));
        if (caption.isEmpty() || caption == u"-" || (row.Flags & afHidden))
            continue;
        QString category = QString::fromUtf8(row.Category);
        if (category.isEmpty())
            category = QStringLiteral("Other");
        const QString hint = QString::fromUtf8(row.Hint);
        // A hint may have a short and a long part, as in "Open|Opens a file". The long part is
        // preferred, and the short one serves when nothing follows the bar.
        const qsizetype bar = hint.indexOf(u'|');
        QString does = (bar >= 0 ? hint.mid(bar + 1) : hint).simplified();
        if (does.isEmpty() && bar > 0)
            does = hint.left(bar).simplified();
        QString line = QStringLiteral("- ") + caption;
        if (!does.isEmpty() && does != caption)
            line += QStringLiteral(": ") + does;
        if (row.ShortCut && *row.ShortCut)
            line += QStringLiteral(" [") + QString::fromUtf8(row.ShortCut) + u']';
        // QMap sorts by key, so order remembers the categories as they first appear in the table.
        // This test must come before byCategory[category], which creates the entry.
        if (!byCategory.contains(category))
            order.append(category);
        if (!byCategory[category].contains(line))
            byCategory[category].append(line);
    }
    QStringList lines = {QStringLiteral("Commands of the IDE by category (default keys in "
                                        "brackets; the user may have changed them):")};
    for (const QString& category : order) {
        lines.append(QStringLiteral("## ") + category);
        lines.append(byCategory.value(category));
    }
    return lines;
}

QStringList BuildPreferencesLines(TfmPreferences& Dialog) {
    QStringList lines = {QStringLiteral("Pages of Tools > Preferences and the settings on each:")};
    for (int i = 0; i < Dialog.Pages->count(); ++i) {
        const QString caption = Dialog.PageCaption(i).simplified();
        if (caption.isEmpty())
            continue;
        lines.append(QStringLiteral("Page: ") + caption);
        QStringList seen;
        // The search goes through all nested widgets. Rich text labels give an empty text, so
        // their markup stays out.
        for (QWidget* w : Dialog.Pages->widget(i)->findChildren<QWidget*>()) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(w))
                text = label->textFormat() == Qt::RichText ? QString() : label->text();
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                text = group->title();
            text = PlainCaption(text);
            // Texts over 200 characters are left out, and a caption used by several widgets
            // appears once per page.
            if (text.isEmpty() || text.size() > 200 || seen.contains(text))
                continue;
            seen.append(text);
            lines.append(QStringLiteral("  ") + text);
        }
    }
    return lines;
}
