#pragma once
// The Inspector panel: a property grid that follows the caret of the active document. In an
// HTML tag it lists the attributes the tag may take by the document type's markup definitions,
// with the tag's values; in a CSS rule or style block every property of the current CSS
// specification, grouped, with the rule's values, and the Compatibility Watch below. Editing a
// value writes it into the document through the authoring tools (SetTagAttribute,
// SetCssProperty). The command table's feature refresh loads it; the main window clears it.
#include "language/authoringdefs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class TPropertyGrid;

class TpnInspector : public QWidget {
    Q_OBJECT
public:
    explicit TpnInspector(QWidget* Parent = nullptr);
    ~TpnInspector() override;
    // The one panel, null when it is not made or was destroyed.
    static TpnInspector* Instance();

    void TryLoadHTMLTag(const QString& Text);
    void TryLoadCSS(const QString& Text, int CaretPos, bool InHtml);
    void ClearInspector();
    void HideInspector();
    // The focused row's value and the open editor's become Text and are posted.
    void ForcePostEditor(const QString& Text);

    // For tests and the benchmark.
    TPropertyGrid* Grid() const;
    int CurrentType() const;
    QString CurrentItem() const;
    int RebuildCount() const;
};
