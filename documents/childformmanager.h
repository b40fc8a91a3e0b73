#pragma once
// The one list of open document windows, with the active one. Everything that works on the
// active document or on all documents goes through it. The list does not own the windows: a
// window adds itself when it is made and removes itself when it is destroyed.
//
// The saving and restoring of the document area's zones ("docs.xml") lives here too, because
// it maps dock panels to documents through the list.
#include <QList>
#include <QString>

class QIODevice;
class QWidget;
class TChildForm;
class TDockSite;
class TDockZone;

class TChildFormManager {
public:
    TChildForm* ActiveChild() const { return FActiveChild; }
    // Sets the active window and records it as the active document of the window that holds it
    // (the main window, or a floating window).
    void SetActiveChild(TChildForm* Value);
    int ActiveChildIndex() const { return IndexOfForm(FActiveChild); }
    int FormCount() const { return int(FChildren.size()); }

    void AddForm(TChildForm* Form);
    // Removes the window; the active one leaves no active window behind.
    void CloseForm(TChildForm* Form);
    int IndexOfForm(const TChildForm* Form) const;
    // Callers iterate from 0 to FormCount() - 1.
    TChildForm* GetChild(int Index) const { return FChildren[Index]; }
    // The top-level window holding Value when it is the main window or a floating window.
    QWidget* GetDocumentTopForm(TChildForm* Value) const;
    TChildForm* GetWindowByHandle(const QWidget* H) const;
    // Appends, in visual order, the document windows of a zone tree.
    void ListFormsByTabOrder(QList<TChildForm*>& List, TDockZone* Zone) const;
    // Puts the list in the visual order of the main window's document area.
    void OrderByTabOrder();

    // The zones below Zone as zonelist XML, the panel ids being the documents' names.
    void SaveDocumentLayout(QIODevice& Stream, TDockZone* Zone) const;
    // Private (the recovery layout, which names the user's files): written with mode 0600.
    void SaveDocumentLayoutFile(const QString& FileName, TDockZone* Zone,
                                bool Private = false) const;
    // Re-docks the document windows of Site as the zonelist XML has them; documents the file
    // does not name go to the end of the second zone. Raises on file and XML errors.
    void LoadDocumentLayout(QIODevice& Stream, TDockZone* Zone, TDockSite* Site);
    void LoadDocumentLayoutFile(const QString& FileName, TDockZone* Zone, TDockSite* Site);

private:
    TChildForm* FActiveChild = nullptr;
    QList<TChildForm*> FChildren;
};

// The document list of the program.
extern TChildFormManager* const ChildFormManager;

// The last ancestor of a control; null for null.
QWidget* GetTopParent(QWidget* Control);
