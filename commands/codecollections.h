#pragma once
// The two flat snippet collections beside the code library, "PHP" in "snippets/php.xml" and
// "JavaScript" in "snippets/js.xml" of the settings folder: the main window's "PHP Snippets" and
// "JavaScript Snippets" lists insert them, keys run them and those with a call word are code
// templates. The "Snippets" dialog edits one collection. The files are written atomically, so
// a failed write leaves the collection's file as it was.
#include "foundation/xmlworks2.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QPushButton;

class TCodeCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return QStringLiteral("TCodeCollectionItem"); }
    const TXMLPropertyList& XMLProperties() const override;

    QString Title;
    QString Code1; // before the caret
    QString Code2; // after the caret
    int ShCut = 0; // shortcut word; 0 = none
    QString CallWord;
};
using TCodeItemArray = std::vector<TCodeCollectionItem*>;

class TCodeCollection : public TXMLCollection {
public:
    TCodeCollection() : TXMLCollection(XMLItemClass<TCodeCollectionItem>()) {}
    QString ClassName() const override { return QStringLiteral("TCodeCollection"); }

    // A collection titled Title over FileName, loaded from it: a missing file gives an empty
    // collection, a damaged one what could be read (the error logged).
    static std::unique_ptr<TCodeCollection> CreateAndInit(const QString& FileName,
                                                          const QString& Title);

    // Titles of the snippets in order.
    void ListItems(QStringList& List) const;
    // The snippet at Index; none outside the collection.
    TCodeCollectionItem* GetItem(int Index) const;
    // The snippets with a call word, in order.
    void GetTemplateSnippets(TCodeItemArray& Items) const;
    // Appends a snippet (titles may hold "\" and repeat here).
    TCodeCollectionItem* AddItem(const QString& Title, const QString& Code1, const QString& Code2,
                                 int ShortCut, const QString& CallWord);
    // Writes the file atomically (the folder made first). Throws EXMLIOException.
    void Save() const;
    // Opens the "Snippets" dialog over the collection (caption: the title and "Snippets"); the
    // file is written when it closes, a failure shown. Then Refill runs.
    void EditItems(QWidget* Owner, const std::function<void()>& Refill = {});

    QString FTitle;
    QString FFileName;
};

// The "Snippets" dialog: the titles, Add, Edit, Delete and the arrows. Every change is made in
// the collection at once; the registry of keys is rebuilt after each.
class TfmStructures : public QDialog {
    Q_OBJECT
public:
    explicit TfmStructures(TCodeCollection& Collection, QWidget* AParent = nullptr);

    TCodeCollection* CT;
    QListWidget* lbItems;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnClose;

    void LoadItems();
    void UpdateButtons();
    void AddSnippet();
    void EditSnippet();
    void DeleteSnippet();
    void MoveSnippet(bool Up);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The program's two collections, made at start-up from the settings folder's "snippets/" (a
// missing file there is first seeded from the program's "data/snippets/"), saved and freed at
// shut-down.
TCodeCollection* PhpSnippets();
TCodeCollection* JsSnippets();
void CreateCodeCollections(const QString& SettingsFolder, const QString& ProgramDataFolder);
// Saves each, ignoring a failure, and frees them.
void SaveAndFreeCodeCollections();
