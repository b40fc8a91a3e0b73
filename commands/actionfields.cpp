// The fields of a command beyond QAction's own, kept as dynamic properties of the action.
#include "commands/dataactions.h"
#include "editor/view/easykeymap.h"

#include <QAction>
#include <QKeySequence>
#include <QVariant>

namespace {
const char* const CategoryProperty = "Category";
const char* const ImageIndexProperty = "ImageIndex";
const char* const TagProperty = "Tag";
const char* const ShortCutProperty = "ShortCut";
const char* const DefaultShortCutProperty = "DefaultShortCut";
const char* const SecondaryShortCutsProperty = "SecondaryShortCuts";

// The key sequence the menus show for a shortcut word; empty for 0 or a key Qt cannot name.
QKeySequence KeySequenceOf(quint16 ShortCut) {
    if (ShortCut == 0)
        return {};
    const TEasyKeyStroke key = EasyShortCutKey(ShortCut);
    bool keypad = false;
    const int qtKey = EasyQtKey(key.Key, keypad);
    if (qtKey == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (key.Shift & 1)
        mods |= Qt::ShiftModifier;
    if (key.Shift & 2)
        mods |= Qt::AltModifier;
    if (key.Shift & 4)
        mods |= Qt::ControlModifier;
    if (keypad)
        mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(qtKey)));
}
} // namespace

QString ActionCategory(const QAction* Action) {
    return Action->property(CategoryProperty).toString();
}

void SetActionCategory(QAction* Action, const QString& Category) {
    Action->setProperty(CategoryProperty, Category);
}

int ActionImageIndex(const QAction* Action) {
    const QVariant v = Action->property(ImageIndexProperty);
    return v.isValid() ? v.toInt() : -1;
}

void SetActionImageIndex(QAction* Action, int Index) {
    Action->setProperty(ImageIndexProperty, Index);
}

int ActionTag(const QAction* Action) {
    return Action->property(TagProperty).toInt();
}

void SetActionTag(QAction* Action, int Tag) {
    Action->setProperty(TagProperty, Tag);
}

quint16 ActionShortCut(const QAction* Action) {
    return quint16(Action->property(ShortCutProperty).toUInt());
}

void SetActionShortCut(QAction* Action, quint16 ShortCut) {
    Action->setProperty(ShortCutProperty, uint(ShortCut));
    // The menus show the key; the main window routes keys to the commands itself, so Qt's own
    // shortcut handling must never run the action (a widget shortcut of the menu only).
    Action->setShortcutContext(Qt::WidgetShortcut);
    Action->setShortcut(KeySequenceOf(ShortCut));
}

QString ShortCutMenuText(quint16 ShortCut) {
    const QKeySequence keys = KeySequenceOf(ShortCut);
    return keys.isEmpty() ? EasyShortCutToText(ShortCut) : keys.toString(QKeySequence::NativeText);
}

quint16 ActionDefaultShortCut(const QAction* Action) {
    return quint16(Action->property(DefaultShortCutProperty).toUInt());
}

void SetActionDefaultShortCut(QAction* Action, quint16 ShortCut) {
    Action->setProperty(DefaultShortCutProperty, uint(ShortCut));
}

QStringList ActionSecondaryShortCuts(const QAction* Action) {
    return Action->property(SecondaryShortCutsProperty).toStringList();
}

void SetActionSecondaryShortCuts(QAction* Action, const QStringList& Texts) {
    Action->setProperty(SecondaryShortCutsProperty, Texts);
}

QString ActionCaptionText(const QAction* Action) {
    QString caption = Action->text();
    return caption.remove(u'&');
}
