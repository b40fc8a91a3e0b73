#pragma once
// The editor's selection as a read-only list of lines: what printing copies into another
// editor and what find searches when it is told to stay inside the selection. The lines are
// made when asked for, from the document and the view's selection as they stand then; nothing
// is kept.
#include <QString>
#include <QStringList>

class TCustomEasyEdit;

class TEasySelStrings {
public:
    explicit TEasySelStrings(TCustomEasyEdit* AEdit) : FEdit(AEdit) {}
    TEasySelStrings(const TEasySelStrings&) = delete;
    TEasySelStrings& operator=(const TEasySelStrings&) = delete;

    // No selection: 0. A stream, or a column block without word wrap: one line per document
    // line it touches. A column block with word wrap: one per display row it covers.
    int Count() const;
    // The selected part of the Index-th line; empty out of range. A one-line stream and every
    // line of a column block are padded with blanks to the selected width.
    QString Get(int Index) const;
    QStringList ToStringList() const;
    // Deletes the selected text.
    void Clear();
    // The list is read-only: these change nothing.
    void Delete(int Index) { Q_UNUSED(Index); }
    void Insert(int Index, const QString& S) {
        Q_UNUSED(Index);
        Q_UNUSED(S);
    }
    void Exchange(int Index1, int Index2) {
        Q_UNUSED(Index1);
        Q_UNUSED(Index2);
    }

    // Set while find searches inside the selection: the text is taken as the line list hands
    // it out (through its filter) and the selection's columns are used as they stand. Unset,
    // the stored text is used and the columns are mapped through the tab stops.
    bool DisplayFlag() const { return FDisplayFlag; }
    void SetDisplayFlag(bool Value) { FDisplayFlag = Value; }

private:
    TCustomEasyEdit* FEdit;
    bool FDisplayFlag = false;
};
