#pragma once
// What the tests of "keyboard.ini" and the Keyboard Shortcuts dialog share: a keyboard file in
// a temporary folder, a small command list of their own as the registry's only source, and
// the questions asked recorded instead of shown.
#include "commands/shortcuts.h"
#include "editor/view/easykeymap.h"
#include "foundation/datafiles.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline quint16 Key(const char* Text) {
    return EasyTextToShortCut(QString::fromLatin1(Text));
}

class TKeyboardFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        SetKeyboardFileName(FDir.filePath(QStringLiteral("keyboard.ini")));
        KBShortcutSources() = TKBShortcutSources();
        KBShortcutSources().Actions = [this] { return FActions; };
        ClearKBShortcutList();
    }
    void TearDown() override {
        KBShortcutAsk = nullptr;
        KBShortcutSources() = DefaultKBShortcutSources();
        ClearKBShortcutList();
        SetKeyboardFileName(QString());
    }

    // A command with its default key, which it also has now.
    QAction* Add(const char* Name, const char* Caption, const char* Default) {
        auto* a = new QAction(QString::fromLatin1(Caption), &FOwner);
        a->setObjectName(QString::fromLatin1(Name));
        SetActionDefaultShortCut(a, Key(Default));
        SetActionShortCut(a, Key(Default));
        FActions.append(a);
        return a;
    }
    QAction* A(const char* Name) const {
        for (QAction* a : FActions)
            if (a->objectName() == QLatin1String(Name))
                return a;
        return nullptr;
    }
    // The lines of one section of the keyboard file as it is on disk.
    QStringList Section(const char* Name) const {
        TMemDataFile file(KeyboardFileName());
        QStringList lines;
        file.ReadSectionValues(QString::fromLatin1(Name), lines);
        return lines;
    }

    QTemporaryDir FDir;
    QObject FOwner;
    QList<QAction*> FActions;
    QStringList FMessages;
};
