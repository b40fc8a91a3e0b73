#pragma once
// Customising one toolbar or context menu: its items in order, added from the command table,
// removed, moved, grouped, and given a picture of their own (Change Icon). OK applies the
// result to the bar, which the bar store then keeps.
#include "commands/barstore.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class TfmCustomizeBar : public QDialog {
    Q_OBJECT
public:
    // Commands: what Add offers, by name.
    TfmCustomizeBar(QWidget* Container, TBarItemResolver Resolve, const QStringList& Commands,
                    QWidget* Parent = nullptr);
    ~TfmCustomizeBar() override;

    // The dialog open now, if any: Change Icon works on its current item.
    static TfmCustomizeBar* Active();

    QListWidget* lbItems = nullptr;
    QComboBox* cbCommands = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QCheckBox* chkBeginGroup = nullptr;
    QPushButton* btnChangeIcon = nullptr;

    const QList<TBarItemLink>& Links() const { return FLinks; }
    int CurrentLink() const;
    // Gives the current item Glyph as its own picture; false without a current item or with an
    // empty picture.
    bool SetCurrentGlyph(const QImage& Glyph);
    // What Change Icon runs (the command of that name); none: the button is off.
    std::function<void()> OnChangeIcon;
    // Called whenever the current item changes (the Change Icon command's enabled state).
    static inline std::function<void(bool HasCurrent)> OnCurrentChanged;

    void accept() override;

private:
    void Refill(int Current);
    void CurrentChanged(int Row);
    void Move(int Step);
    QWidget* FContainer;
    TBarItemResolver FResolve;
    QList<TBarItemLink> FLinks;
};

// Change Icon: a picture file chosen (Choose; empty on cancel) becomes the current item's own
// picture. False when no customisation is open, nothing was chosen or the file is no picture.
bool ChangeCustomizedItemIcon(const std::function<QString()>& Choose);
