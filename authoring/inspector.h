#pragma once
// The Inspector panel: a property grid that follows the caret of the active document. In an
// HTML tag it lists the attributes the tag may take by the document type's markup definitions,
// with the tag's values; in a CSS rule or style block every property of the current CSS
// specification, grouped, with the rule's values, and the Compatibility Watch below. Editing a
// value writes it into the document through the authoring tools (SetTagAttribute,
// SetCssProperty). The command table's feature refresh loads it, and empties it when the caret
// stands in neither markup nor CSS; the main window clears it when its document closes.
//
// The rows belong to one document and to one tag or rule of it, at one revision of its text.
// An edit is written only while the caret of that document still stands in that tag or rule
// and its text is as it was read: otherwise nothing is written, the grid is read again from
// the caret and the status bar says why. A grid left behind by a caret or a text that moved
// without a refresh would otherwise send the value into whatever the caret stands in now.
//
// Two locks keep the panel's own writes and dialogs from reloading it under the user:
// LockMain while an edit is written to the document, LockReload while a value dialog posts
// its result or a drop-down list is open. Everything runs on the user-interface thread.
#include "language/authoringdefs.h"
#include "language/docstylesheets.h"
#include "platform/propertygrid.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QTimer;
class QToolBar;
class TChildForm;
class TMemDataFile;

class TpnInspector : public QWidget {
    Q_OBJECT
public:
    explicit TpnInspector(QWidget* Parent = nullptr);
    ~TpnInspector() override;
    // The one panel, null when it is not made or was destroyed.
    static TpnInspector* Instance();

    // ---- loading, from the feature refresh
    // The tag at the caret of the active document (its cached code data); cleared outside one.
    void TryLoadHTMLTag(const QString& Text);
    // The CSS block around CaretPos (an offset into Text); hidden outside one. InHtml: Text is a
    // tag's style declarations wrapped in braces (style mode) rather than a document.
    void TryLoadCSS(const QString& Text, int CaretPos, bool InHtml);
    // Rebuilds the rows only when Type (1 HTML, 3 CSS) or Name differs from what is shown.
    void LoadInspector(const QString& Name, int Type, const QString& Text);
    // Values from name=value lines; the top-level row SelectName is focused unless SelectValue
    // is given and differs from its value.
    void FillValues(const QStringList& Values, const QString& SelectName,
                    const QString& SelectValue);
    void ClearInspector();
    // Hides the grid and the bars; the rows stay.
    void HideInspector();
    // The focused row's value and the open editor's become Text and are posted.
    void ForcePostEditor(const QString& Text);

    // ---- shorthand values
    // Spreads a shorthand's value over the part rows Run.
    void DistributeShorthand(const QList<TGridRowId>& Run, const QString& Value,
                             const QString& Property);
    // The value type a part of a shorthand reads as in the row captioned Caption: "<length>",
    // "<color>", "<url>" ... or the part itself.
    QString DetectPartType(const QString& Part, const QString& Caption) const;
    // The shorthand's value made from its part rows.
    QString ComposeShorthand(TGridRowId Shorthand) const;
    // The shorthand's value as written with only the words of Part replaced by PartValue
    // (removed when empty, added beside its neighbours' words when it had none).
    QString ShorthandWithPart(TGridRowId Part, const QString& PartValue) const;
    // What the drop-down list of a row offers: the hint's items with the type names put as
    // the picks that stand for them ("Select Color...", "Length...").
    QStringList DropDownItemsOf(TGridRowId Row) const;

    // ---- the value dialogs (the focused row's value, posted on OK)
    void UrlButtonClick();
    void ImageUrlButtonClick();
    void ColorButtonClick();
    void FontButtonClick();
    void TextShadowButtonClick();
    void BoxShadowButtonClick();
    void GradientButtonClick();
    void StyleButtonClick();
    void SelectorNumber(int Index);
    void SelectorPercent();
    void btnSortClick();

    // For tests and the benchmark.
    TPropertyGrid* Grid() const { return Inspector; }
    int CurrentType() const { return FCurrentType; }
    QString CurrentItem() const { return FCurrentItem; }
    int RebuildCount() const { return FRebuildCount; }
    // The row of that caption: the first at the top level or under a group, or, with Parent,
    // the first part row of that shorthand. -1 when none.
    TGridRowId FindRow(const QString& Caption, const QString& Parent = QString()) const;
    // Whether the Compatibility Watch shows a property, and the height its browsers take at
    // Width (the panel is given that height when painted).
    bool CompatLoaded() const { return FCompatLoaded; }
    int CompatHeight(int Width) const;

    // ---- the parts
    TPropertyGrid* Inspector = nullptr;
    QLabel* TitlePanel = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* btnSort = nullptr;
    QWidget* PanelCSS = nullptr;
    QWidget* PaintBox = nullptr;
    QPixmap iNo;
    QPixmap iPartial;
    QPixmap iYes;
    QTimer* Timer = nullptr;
    QTimer* TimerResized = nullptr;

    // ---- state
    bool LockMain = false;
    bool LockReload = false;
    TNumberTypes NumberTypes;
    // Support of the focused property in CH, IE, FF, SF, iP, OP.
    QStringList csstatus;
    bool FlagCSSButtonClick = false;
    // Group captions that were expanded when the mouse was last released on the grid.
    QStringList FExpandedItems;
    // Style mode: the declarations of the tag's style attribute as last written.
    QString ValueString;
    // Rows whose type takes a colour: their values get a swatch.
    QSet<TGridRowId> ColorRows;
    bool FlagCSSValueMode = false;
    // Where each part row's words stand in its shorthand's value as last spread over them, so
    // that a part's edit rewrites its own words only.
    struct TPartSpan {
        int Start = 0;
        int Length = 0;
    };
    QHash<TGridRowId, QString> FShorthandText;
    QHash<TGridRowId, QList<TPartSpan>> FPartSpans;
    // Shorthands whose value fits no split (two radii per corner).
    QSet<TGridRowId> FUnsplitShorthands;

private:
    void BuildHtmlRows(const QString& Text);
    void BuildCssRows();
    TGridRowId AddRow(const QString& Caption, const QString& Type, TGridRowId Parent,
                      const TMemDataFile& Definitions, bool Html, const QString& Text);
    bool IsPartRow(TGridRowId Row) const;
    void EditValueChanged(TGridRowId Row);
    // Writes the row into the tag or rule the rows were read from; Written is the value. False
    // when that text is not at the caret any more: nothing is written and the grid is read again.
    bool WriteRow(TGridRowId Row, QString* Written = nullptr);
    // Where the rows come from: the active document's tag (Kind 1) or rule (3) that starts at
    // Start (1-based, in the document's CR LF text), at the text's present revision.
    void ReadSource(int Kind, int Start);
    // Whether the active document's caret still stands there, the text unchanged.
    bool SourceAtCaret() const;
    // The grid emptied and read again from the caret, once the event loop comes back.
    void ReadAgainLater();
    void ButtonClicked(TGridRowId Row);
    void DropDownChosen(TGridRowId Row, const QString& Item);
    void FocusedRowChanged(TGridRowId Row);
    void TimerTick();
    // Posts Value after a dialog's OK.
    void PostDialogValue(const QString& Value);
    void PaintCompat(QPainter& P);
    void MakeImages();

    // The page's own style and the sheets it links, as the class and id rows read them: read
    // once per revision of the page's text, since the rows of another tag are built at a caret
    // move and finding a long page's <link> tags and <style> elements costs the whole page.
    const TDocumentStyleText& StyleSources(const QString& Text);

    QString FCurrentItem;
    int FCurrentType = 0;
    // The document, the tag or rule and the revision the rows were read from; no form: none.
    // Style mode keeps the tag's.
    struct TRowsSource {
        QPointer<TChildForm> Form;
        int Kind = 0;
        int Start = 0;
        quint64 Revision = 0;
    };
    TRowsSource FSource;
    // The document the rows were built for: another one's same tag is built anew, its class
    // and id lists being its own.
    QPointer<TChildForm> FRowsForm;
    int FRebuildCount = 0;
    bool FCompatLoaded = false;
    // The text StyleSources last read: its document's lines and their revision, its data and
    // length, the file name links resolve against. No lines: not kept.
    struct TStyleSourcesKey {
        const void* Lines = nullptr;
        quint64 Revision = 0;
        const QChar* Data = nullptr;
        qsizetype Size = -1;
        QString FileName;
        bool operator==(const TStyleSourcesKey& O) const {
            return Lines == O.Lines && Revision == O.Revision && Data == O.Data && Size == O.Size &&
                   FileName == O.FileName;
        }
    };
    TStyleSourcesKey FStyleSourcesKey;
    TDocumentStyleText FStyleSources;
    friend class TCompatPaintBox;
};
