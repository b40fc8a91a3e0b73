#include "app/authoringhooks.h"

#include "authoring/authoringtools.h"
#include "authoring/colorpicker.h"
#include "authoring/colorwheel.h"
#include "authoring/dialogpreview.h"
#include "authoring/editvaluedialog.h"
#include "authoring/inspector.h"
#include "commands/dataactions.h"
#include "commands/editcommands.h"
#include "documents/childform.h"
#include "documents/completion.h"
#include "navigation/languagebrowser.h"
#include "preview/webpreview.h"
#include "shell/colorswatch.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QApplication>

#include <memory>

void InstallAuthoringHooks(TLarkwell& Window) {
    auto tools = std::make_unique<TAuthoringTools>();
    // A new DOCTYPE may name another specification: the Language Browser, when shown, follows.
    tools->OnDoctypeChanged = [] {
        if (TpnObjects* browser = TpnObjects::Instance(); browser && browser->isVisible())
            browser->ReloadMarkupData(-1);
    };
    SetMarkupAuthoring(std::move(tools));
    // CSS completion's value picks: numbers with their units matched against the list, the box
    // shadow on the box dialog's Shadow page, the font list, the text shadow and the gradient.
    ValuePickDialogs().EditNumValue = [](QString& Value, int Kind, const QString& Units, bool Css) {
        return EditNumValueText(Value, Kind, Units, Css);
    };
    ValuePickDialogs().EditBoxShadow = [](QString& Value) {
        return MarkupAuthoring().EditBoxShadow(Value);
    };
    ValuePickDialogs().SelectCssFont = [](QString& Value) {
        return MarkupAuthoring().SelectCssFont(Value);
    };
    ValuePickDialogs().EditTextShadow = [](QString& Value, const QString& ElementStyle) {
        return MarkupAuthoring().EditTextShadow(Value, ElementStyle);
    };
    ValuePickDialogs().EditGradient = [](QString& Value) {
        return MarkupAuthoring().EditGradient(Value);
    };
    // The dialogs' previews and the web-font page share the program's engine profile.
    SetDialogPreviewProfile([] { return TWebPreview::Profile(); });

    // One colour picker for the whole program: the swatches, the Preferences and Edit > Insert
    // Color open it.
    ColorPickerHooks().PickCssColor = [](QWidget* Owner, QString& Color,
                                         const QStringList& DocumentColors,
                                         const QStringList& ProjectColors) {
        return PickCssColor(Owner, Color, DocumentColors.join(u'\n'), ProjectColors.join(u'\n'));
    };
    ColorPickerHooks().PickColor = [](QWidget* Owner, TEasyColor& Color) {
        TColorValue value = Color == EasyNoColor ? TColorValue(ColorNone) : TColorValue(Color);
        if (!PickColor(Owner, value))
            return false;
        Color = TEasyColor(value);
        return true;
    };
    // CSS completion's "Choose Color...", with the document's and the project's colours.
    ValuePickDialogs().PickCssColor = [](QString& Value, const QString& DocumentColors,
                                         const QString& ProjectColors) {
        return PickCssColor(QApplication::activeWindow(), Value, DocumentColors, ProjectColors);
    };
    if (!ValuePickDialogs().LoadCssColors)
        ValuePickDialogs().LoadCssColors = [&Window](int Scope) {
            QString text;
            Window.LoadCSSColors(Scope, text);
            return text;
        };
    EditCommandHooks().OnPickColorText =
        [&Window](const QString& Initial, const QStringList& DocumentColors,
                  const QStringList& ProjectColors, QString& Chosen) {
            Chosen = Initial;
            // Insert Color writes the colour in the picker's notation, also the one it came up on.
            return PickCssColor(&Window, Chosen, DocumentColors.join(u'\n'),
                                ProjectColors.join(u'\n'), true);
        };

    // The Inspector: the feature refresh loads it and empties it outside markup and CSS, the
    // main window clears it, and a click in a document first posts what its open cell editor
    // holds, while the caret is still in the tag or rule the value belongs to.
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelInspector"),
                                   [] { return new TpnInspector; });
    if (TDataActions* actions = DataActions())
        actions->OnInspectorLoad = [](int CodeType, const QString& Text, int Pos) {
            TpnInspector* inspector = TpnInspector::Instance();
            if (!inspector)
                return;
            if (CodeType == 1)
                inspector->TryLoadHTMLTag(Text);
            else if (CodeType == 3)
                inspector->TryLoadCSS(Text, Pos, false);
        };
    const auto clear = [] {
        if (TpnInspector* inspector = TpnInspector::Instance())
            inspector->ClearInspector();
    };
    Window.OnClearInspector = clear;
    if (TDataActions* actions = DataActions())
        actions->OnInspectorClear = clear;
    ChildFormHooks().PostInspectorEdit = [] {
        if (TpnInspector* inspector = TpnInspector::Instance())
            inspector->Grid()->EndEdit();
    };
}
