#pragma once
// The script objects a plug-in reads and changes documents through: "Editor" (the active
// editor), "Document" (the active document window), "Documents" (every document window), the
// editor selection, and the shared document object the document signals pass.
//
// Each object is bound to a window or editor, or to none (then it serves the active one). A
// bound window or editor that has closed since is none: every operation then does nothing or
// reads empty, 0 or false, as it does when no document is open.
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TChildForm;
class TCustomEasyEdit;
class TIndexedProperty;
class TPluginScript;

// A selection as a script reads it from an editor and assigns it back: the two corners (line,
// column as shown) and start and length (offsets, line breaks counted as two). FSetBySelRect
// tells which half was written last, and so which half an assignment applies.
class TScriptableEditorSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(int SelStartLine READ SelStartLine WRITE SetSelStartLine)
    Q_PROPERTY(int SelStartCol READ SelStartCol WRITE SetSelStartCol)
    Q_PROPERTY(int SelEndLine READ SelEndLine WRITE SetSelEndLine)
    Q_PROPERTY(int SelEndCol READ SelEndCol WRITE SetSelEndCol)
    Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE SetSelLength)
    Q_PROPERTY(int SelStartColReal READ SelStartColReal WRITE SetSelStartColReal)
    Q_PROPERTY(int SelEndColReal READ SelEndColReal WRITE SetSelEndColReal)
public:
    explicit TScriptableEditorSelection(QObject* AParent = nullptr);

    int SelStartLine() const { return FSelStartLine; }
    int SelStartCol() const { return FSelStartCol; }
    int SelEndLine() const { return FSelEndLine; }
    int SelEndCol() const { return FSelEndCol; }
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
    void SetSelStartLine(int Value);
    void SetSelStartCol(int Value);
    void SetSelEndLine(int Value);
    void SetSelEndCol(int Value);
    void SetSelStart(int Value);
    void SetSelLength(int Value);
    // The corner columns as characters of the line (tabs counted once), at most the line's
    // length; 0 without the editor the selection was read from.
    int SelStartColReal() const;
    int SelEndColReal() const;
    void SetSelStartColReal(int Value);
    void SetSelEndColReal(int Value);

    // Reads the editor's selection (or caret) into the record.
    void ReadFrom(TCustomEasyEdit* Editor);
    // Applies the record to Editor by corners or by start and length.
    void ApplyTo(TCustomEasyEdit* Editor) const;
    // Empty when the record addresses Editor's text: corners on its lines, no further right
    // than a line's end, start and length inside the text; else what lies outside.
    QString OutsideOf(const TCustomEasyEdit& Editor) const;
    void CopyFrom(const TScriptableEditorSelection& Other);

    int FSelStartLine = 0;
    int FSelStartCol = 0;
    int FSelEndLine = 0;
    int FSelEndCol = 0;
    QPointer<TCustomEasyEdit> FEasyEditor;
    int FSelStart = 0;
    int FSelLength = 0;
    bool FSetBySelRect = false;

private:
    int RealColumn(int Line, int Col) const;
    int RelativeColumn(int Line, int Value) const;
};

// An editor as scripts see it: the bound editor, or without one the active document's.
class TScriptableEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Selection READ Selection WRITE SetSelection)
    Q_PROPERTY(QString SelText READ SelText WRITE SetSelText)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool IsEditing READ IsEditing)
    Q_PROPERTY(int LineCount READ LineCount)
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
    Q_PROPERTY(int TopLine READ TopLine WRITE SetTopLine)
    Q_PROPERTY(QJSValue Lines READ LinesProxy)
    Q_PROPERTY(QJSValue LinesAsDisplayed READ LinesAsDisplayedProxy)
public:
    explicit TScriptableEditor(QObject* AParent = nullptr);

    // Binds the object to Editor (none: unbound, so the active editor) or to a window's editor
    // (Bound with a null Editor: a window that has none, so nothing).
    void Bind(TCustomEasyEdit* Editor, bool Bound);
    // The editor the object works on now; null when there is none.
    TCustomEasyEdit* Editor() const;

    Q_INVOKABLE void SelectAll();
    Q_INVOKABLE void BeginEditing();
    Q_INVOKABLE void EndEditing();
    Q_INVOKABLE void Focus();
    // { X, Y }: the column and line of the offset.
    Q_INVOKABLE QJSValue TextPosToCursorPos(int TextPos);
    // { TextPos }: the offset of column X of line Y.
    Q_INVOKABLE QJSValue CursorPosToTextPos(int X, int Y);
    Q_INVOKABLE bool IsLineCollapsed(int Y);
    Q_INVOKABLE bool IsLineExpanded(int Y);
    Q_INVOKABLE void ToggleLineCollapse(int Y);
    // { SelStart, SelLen }: the selection counted with each CR LF as one character.
    Q_INVOKABLE QJSValue GetSelectionForUnixNewlines();
    Q_INVOKABLE void ExecAutoCompleteNow(const QString& CharStr = QString());

    QObject* Selection();
    void SetSelection(QObject* Value);
    QString SelText() const;
    void SetSelText(const QString& Value);
    QString Text() const;
    void SetText(const QString& Value);
    bool IsEditing() const { return FIsEditing; }
    int LineCount() const;
    bool Modified() const;
    void SetModified(bool Value);
    int TopLine() const;
    void SetTopLine(int Value);
    QJSValue LinesProxy();
    QJSValue LinesAsDisplayedProxy();

    // The default properties.
    QString GetLine(int Index) const;
    void SetLine(int Index, const QString& Value);
    QString GetLineAsDisplayed(int Index) const;

    // GetSelectionForUnixNewlines on a text and its selection (for the tests).
    static void UnixSelection(const QString& Text, int& SelStart, int& SelLen);

private:
    QPointer<TCustomEasyEdit> FEditor;
    bool FBound = false;
    TScriptableEditorSelection* FSel = nullptr;
    bool FIsEditing = false;
    // The editor whose undo group BeginEditing opened.
    QPointer<TCustomEasyEdit> FEditingEditor;
    TIndexedProperty* FLines = nullptr;
    TIndexedProperty* FLinesAsDisplayed = nullptr;
};

// A document window as scripts see it: the bound window, or without one the active one.
class TScriptableDocumentWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(int PreviewTabIndex READ PreviewTabIndex WRITE SetPreviewTabIndex)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString FtpFileName READ FtpFileName WRITE SetFtpFileName)
    Q_PROPERTY(QObject* Editor READ EditorObject)
    Q_PROPERTY(bool IsActive READ IsActive)
    Q_PROPERTY(int DocType READ DocType)
    Q_PROPERTY(int CurrentCodeType READ CurrentCodeType)
    Q_PROPERTY(int Encoding READ Encoding WRITE SetEncoding)
public:
    explicit TScriptableDocumentWindow(QObject* AParent = nullptr);

    // Binds the object (and its editor object) to Form; null: unbound, the active window.
    void SetForm(TChildForm* Form);
    // The window the object works on now; null when there is none (or it has closed).
    TChildForm* Form() const;

    Q_INVOKABLE void Activate();
    Q_INVOKABLE void Save(const QString& FileName = QString());
    Q_INVOKABLE void Close(bool NoSaving = false);

    int PreviewTabIndex() const;
    void SetPreviewTabIndex(int Value);
    QString FileName() const;
    void SetFileName(const QString& Value);
    QString FtpFileName() const;
    void SetFtpFileName(const QString& Value) { SetFileName(Value); }
    QObject* EditorObject() const;
    bool IsActive() const;
    int DocType() const;
    int CurrentCodeType() const;
    int Encoding() const;
    void SetEncoding(int Value);

private:
    QPointer<TChildForm> FChildForm;
    bool FBound = false;
    TScriptableEditor* FEditor = nullptr;
};

// Every document window, in window order.
class TScriptableDocumentWindows : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QJSValue Tab READ TabProxy)
public:
    explicit TScriptableDocumentWindows(QObject* AParent = nullptr);

    int Count() const;
    QJSValue TabProxy();
    // The document object of window Index, re-bound to it; null outside 0..Count-1.
    TScriptableDocumentWindow* Tab(int Index);

    Q_INVOKABLE QObject* TabByFileName(const QString& FileName);
    Q_INVOKABLE void NewDocument(const QString& ext);
    Q_INVOKABLE void OpenDocument(const QString& FileName = QString());

private:
    QList<TScriptableDocumentWindow*> FDocumentWindows;
    TIndexedProperty* FTab = nullptr;
};

// Adds "Editor", "Document" and "Documents" to PS's engine.
void RegisterEditorObjects(TPluginScript& PS);
// The document object bound to Form, as a value of PS's engine (the one object all document
// signals share, re-bound at each signal).
QJSValue SharedDocumentObject(TPluginScript& PS, TChildForm* Form);
