/*
 * Edits the box declarations of a CSS rule in a dialog of three pages and gives them back as
 * "name=value" lines. Load fills the fields while FLoading silences their change handlers, then
 * stores Result as the baseline that Changes compares with later. Values the fields cannot show
 * whole go into FKept and are written back while their fields stay empty. Edits reach
 * GeneratePreview through a timer, and the preview is built by GenerateCss, apart from Result.
 * LoadShadow opens the shadow page alone, and its answer comes from ShadowResult. Border widths
 * stand on two pages and are kept equal by the handlers.
 */
#include "authoring/boxdialog.h"

#include "authoring/authoringtools.h"
#include "authoring/cssvaluetext.h"
#include "authoring/dialogpreview.h"
#include "authoring/numberedit.h"
#include "language/cssdeclarations.h"
#include "language/cssreaders.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/larkwell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

namespace {

// The index is the side number used for the margin, border, padding, style and colour arrays:
// entry 2, "-top", belongs to edMargin[2] and pnlColor[2]. SideCaption here and rowNames and
// swatchNames in CreateBordersPage must keep the same order.
const char* const SideSuffix[5] = {"", "-left", "-top", "-right", "-bottom"};
const char* const SideCaption[5] = {"all", "left", "top", "right", "bottom"};
// The corners go row by row, not clockwise as in the border-radius shorthand. edRadius[0] holds
// the shorthand, so corner r is in edRadius[r + 1]: CornerNames[2], the bottom left one, is edited
// in edRadius[3].
const char* const CornerNames[4] = {"border-top-left-radius", "border-top-right-radius",
                                    "border-bottom-left-radius", "border-bottom-right-radius"};
// The shapes of the box diagram: margin, border, padding, content, and the highlight of the one
// under the pointer.
const char* const ShapeColors[4] = {"#F5DEB3", "#E8E8A8", "#C8E6C0", "#B8D4EE"};
const char* const HighlightColor = "#DAE7F3";

// Name=value lines looked up without regard to case; the last line of a name counts.
class TDeclarations {
public:
    // Lines without "=" or with nothing before it are skipped. Only the first "=" splits, so
    // "a=b=c" gives the name "a" and the value "b=c".
    explicit TDeclarations(const QStringList& Lines) {
        for (const QString& line : Lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                FValues.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
        }
    }
    // A missing name and a name with an empty value both give an empty string; callers cannot tell
    // them apart.
    QString Value(const QString& Name) const { return FValues.value(Name.toLower()); }

private:
    QHash<QString, QString> FValues;
};

// The output lines, where a line can be given a new value, or taken out by an empty one.
class TLines {
public:
    // Appends without looking for the name, and keeps an empty value as a line "name=". Result
    // relies on this to list names that shall have no value.
    void Add(const QString& Name, const QString& Value) { FLines.append({Name, Value}); }
    // Changes the first line of that name in place, so the order of the lines stays. The name is
    // compared with its case, unlike in TDeclarations; an empty value for an unknown name adds
    // nothing.
    void Set(const QString& Name, const QString& Value) {
        for (qsizetype i = 0; i < FLines.size(); ++i)
            if (FLines[i].first == Name) {
                if (Value.isEmpty())
                    FLines.removeAt(i);
                else
                    FLines[i].second = Value;
                // Leaving at once also ends the loop before it could go on over a list that has
                // just lost a line.
                return;
            }
        if (!Value.isEmpty())
            Add(Name, Value);
    }
    QStringList Text() const {
        QStringList out;
        for (const auto& line : FLines)
            out << line.first + u'=' + line.second;
        return out;
    }

private:
    QList<QPair<QString, QString>> FLines;
};

// SideName("border", 1, "-width") gives "border-left-width"; side 0 has an empty suffix and gives
// "border-width".
QString SideName(const QString& Base, int Side, const QString& After = QString()) {
    return Base + QLatin1String(SideSuffix[Side]) + After;
}

// A colour text as the swatches take it: the colour and the text as written; an unreadable
// text leaves the swatch without colour.
void SetSwatchText(QLabel* Panel, const QString& Text) {
    // An unreadable text is not handed to the panel. Load depends on that: a panel without text
    // although the declaration has a value means the colour must be kept as written.
    const TColorValue color =
        Text.isEmpty() ? TColorValue(ColorNone) : HtmlToColor(CssColorToHtml(Text));
    if (color == TColorValue(ColorNone))
        SetColorPanel(Panel, TEasyColor(ColorNone));
    else
        SetColorPanel(Panel, TEasyColor(color), Text);
}

QString NumberText(const QString& Text) {
    return CssNumberPart(Text);
}

// A value a box shows and writes back as it is: one word, no function.
bool IsBoxText(const QString& Value) {
    // An empty value passes too, since an empty box shows it exactly. "auto" passes; "calc(1px +
    // 2px)" does not, because of its bracket.
    const QList<TCssValuePiece> pieces = CssValuePieces(Value);
    return pieces.isEmpty() || (pieces.size() == 1 && pieces[0].Kind == TCssValuePiece::Word &&
                                !pieces[0].Text.contains(u'('));
}

// A border shorthand the width box, the style list and the colour swatch show whole: at most
// one width, one style and one colour the swatch reads, and nothing else.
bool IsReadableBorder(const QString& Value) {
    // One flag per kind records what has been seen. "1px solid red" sets all three and passes;
    // "solid dashed" fails at the second word, as the style is already taken.
    bool width = false, style = false, color = false;
    for (const TCssValuePiece& piece : CssValuePieces(Value)) {
        if (piece.Kind != TCssValuePiece::Word)
            return false;
        bool* kind = nullptr;
        // The style is tried first and the colour last, so a word counts for the first kind that
        // accepts it.
        if (IsBorderStylePart(piece.Text))
            kind = &style;
        else if (IsBorderWidthPart(piece.Text) && !piece.Text.contains(u'('))
            kind = &width;
        else if (HtmlToColor(CssColorToHtml(piece.Text)) != TColorValue(ColorNone))
            kind = &color;
        if (!kind || *kind)
            return false;
        *kind = true;
    }
    return true;
}

} // namespace

// Builds the widgets only; the values come from Load or LoadShadow, one of which has to run before
// the results are read. Without the preview the same code runs with no web view.
TfmCssBox::TfmCssBox(QWidget* Parent, bool WithPreview) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Edit Box Properties"));
    setObjectName(QStringLiteral("fmCssBox"));
    // Created before the pages, because filling the X and Y boxes in CreateShadowPage can already
    // reach SchedulePreview, which starts this timer. Starting it again while it runs restarts it,
    // so a burst of changes gives one preview.
    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setSingleShot(true);
    FPreviewTimer->setInterval(1);
    connect(FPreviewTimer, &QTimer::timeout, this, &TfmCssBox::GeneratePreview);

    tabs = new QTabBar(this);
    tabs->addTab(QStringLiteral("Sizes"));
    tabs->addTab(QStringLiteral("Borders"));
    tabs->addTab(QStringLiteral("Shadow"));
    pages = new QStackedWidget(this);
    pages->addWidget(CreateSizesPage());
    pages->addWidget(CreateBordersPage());
    pages->addWidget(CreateShadowPage());
    // Tab and page indexes are the same numbers. The preview is made anew because GenerateCss
    // writes the shadow only while the shadow page is shown.
    connect(tabs, &QTabBar::currentChanged, this, [this](int Index) {
        pages->setCurrentIndex(Index);
        SchedulePreview();
    });

    chkShortHand = new QCheckBox(QStringLiteral("Use short-hand properties"), this);
    chkShortHand->setChecked(true);
    if (WithPreview) {
        Preview = CreateDialogPreview(this);
        Preview->setMinimumSize(260, 200);
    }
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    // Keeps Enter from pressing Help when that button has the focus; the Reset buttons do the
    // same.
    btnHelp->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(tabs);
    left->addWidget(pages, 1);
    left->addWidget(chkShortHand);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    if (Preview)
        body->addWidget(Preview, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { OpenDesktopUrl(ProductHelpPage(TGuidePage::MenuCss)); });

    // The shadow swatch starts grey, the all-sides border colour without one; the sides start
    // without one too, so that no colour nobody chose is written.
    SetColorPanel(pnlShadow, TEasyColor(0x808080), QStringLiteral("#808080"));
    for (QLabel* panel : pnlColor)
        SetColorPanel(panel, TEasyColor(ColorNone));
    // Comes after the pages are built, since it colours the shapes and boxes that CreateSizesPage
    // stored.
    ResetHighlights();
}

// Builds the diagram from the inside out and connects its boxes. No box may be given a text here:
// the change handler also writes to edBorder2, which CreateBordersPage creates later.
QWidget* TfmCssBox::CreateSizesPage() {
    auto* page = new QWidget(this);
    const auto box = [this](const QString& Name, const char* Kind) {
        auto* edit = new TCssNumberEdit(this);
        edit->setObjectName(Name);
        edit->setFixedWidth(52);
        edit->setToolTip(QString::fromLatin1(Kind));
        return edit;
    };
    // Each box is named after the declaration it edits, for example "padding-top" or
    // "border-left-width".
    for (int s = 0; s < 5; ++s) {
        edMargin[s] = box(SideName(QStringLiteral("margin"), s), SideCaption[s]);
        edBorder[s] =
            box(SideName(QStringLiteral("border"), s, QStringLiteral("-width")), SideCaption[s]);
        edPadding[s] = box(SideName(QStringLiteral("padding"), s), SideCaption[s]);
    }
    edWidth = box(QStringLiteral("width"), "width");
    edHeight = box(QStringLiteral("height"), "height");

    // Four nested shapes, each with its label, its all-sides box and a box on each side.
    auto* content = new QFrame(page);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->addStretch(1);
    contentLayout->addWidget(edWidth);
    contentLayout->addWidget(new QLabel(QStringLiteral("x"), content));
    contentLayout->addWidget(edHeight);
    contentLayout->addStretch(1);
    FShapeBoxes[3] = {edWidth, edHeight};
    QFrame* inner = content;
    const char* const labels[3] = {"padding:", "border:", "margin:"};
    TCssNumberEdit** sets[3] = {edPadding, edBorder, edMargin};
    for (int level = 2; level >= 0; --level) {
        // Levels run from the outside in and sets from the inside out: level 2 is set 0 (padding),
        // level 1 is set 1 (border) and level 0 is set 2 (margin).
        const int set = 2 - level;
        auto* shape = new QFrame(page);
        shape->setFrameShape(QFrame::Box);
        auto* grid = new QGridLayout(shape);
        grid->setContentsMargins(6, 4, 6, 4);
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(QString::fromLatin1(labels[set]), shape));
        head->addWidget(sets[set][sAll]);
        head->addStretch(1);
        grid->addLayout(head, 0, 0, 1, 3);
        grid->addWidget(sets[set][sTop], 1, 1, Qt::AlignHCenter);
        grid->addWidget(sets[set][sLeft], 2, 0, Qt::AlignVCenter);
        // The shape made in the previous round goes into the middle cell, which is what nests
        // them; the first round puts the content there.
        grid->addWidget(inner, 2, 1);
        grid->addWidget(sets[set][sRight], 2, 2, Qt::AlignVCenter);
        grid->addWidget(sets[set][sBottom], 3, 1, Qt::AlignHCenter);
        // Stores the shape just enclosed, not the new one: level 2 stores the content as
        // FShapes[3], level 1 the padding as FShapes[2], level 0 the border as FShapes[1]. The
        // margin has nothing around it and is stored after the loop.
        FShapes[level + 1] = inner;
        FShapeBoxes[level] = {sets[set][0], sets[set][1], sets[set][2], sets[set][3], sets[set][4]};
        inner = shape;
    }
    FShapes[0] = inner;
    // FShapes: margin, border, padding, content.
    for (int i = 0; i < 4; ++i) {
        FShapes[i]->setAutoFillBackground(true);
        FShapes[i]->installEventFilter(this);
    }
    // The page itself is watched as well, so that the highlight goes when the pointer enters the
    // area around the diagram.
    page->installEventFilter(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(inner);
    auto* note = new QLabel(
        QStringLiteral("Use Up and Down arrow keys to increase or decrease value quickly."), page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    // One handler serves all the boxes of the page, so the border widths are copied to the Borders
    // page even after a margin edit. While loading nothing is copied; Load does it once at its
    // end.
    const auto changed = [this] {
        if (FLoading)
            return;
        for (int s = 0; s < 5; ++s) {
            // Without the block the copy would call the handler of the Borders page, which copies
            // the widths back again.
            const QSignalBlocker block(edBorder2[s]);
            edBorder2[s]->setText(edBorder[s]->text());
        }
        SchedulePreview();
    };
    for (int s = 0; s < 5; ++s)
        for (TCssNumberEdit* edit : {edMargin[s], edBorder[s], edPadding[s]})
            connect(edit, &QLineEdit::textChanged, this, changed);
    connect(edWidth, &QLineEdit::textChanged, this, changed);
    connect(edHeight, &QLineEdit::textChanged, this, changed);
    return page;
}

QWidget* TfmCssBox::CreateBordersPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("width"), page), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("style"), page), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("color"), page), 0, 3);
    const char* const rowNames[5] = {
        "border:", "border-left:", "border-top:", "border-right:", "border-bottom:"};
    const char* const swatchNames[5] = {"pnlAll", "pnlLeft", "pnlTop", "pnlRight", "pnlBottom"};
    for (int s = 0; s < 5; ++s) {
        grid->addWidget(new QLabel(QString::fromLatin1(rowNames[s]), page), s + 1, 0);
        edBorder2[s] = new TCssNumberEdit(page);
        edBorder2[s]->setObjectName(SideName(QStringLiteral("border"), s) + QLatin1String("-w2"));
        edBorder2[s]->setFixedWidth(52);
        cbxStyle[s] = new QComboBox(page);
        cbxStyle[s]->setEditable(true);
        cbxStyle[s]->setObjectName(SideName(QStringLiteral("border"), s, QStringLiteral("-style")));
        cbxStyle[s]->addItems({QStringLiteral("solid"), QStringLiteral("dotted"),
                               QStringLiteral("dashed"), QStringLiteral("double"),
                               QStringLiteral("groove"), QStringLiteral("ridge"),
                               QStringLiteral("inset"), QStringLiteral("outset"),
                               QStringLiteral("hidden"), QStringLiteral("none")});
        // A combo box selects the first item it is given, so "solid" would stand in each style
        // nobody chose and would be written out.
        cbxStyle[s]->setCurrentIndex(-1);
        cbxStyle[s]->setEditText(QString());
        pnlColor[s] = CreateColorSwatch(page, QString::fromLatin1(swatchNames[s]));
        pnlColor[s]->installEventFilter(this);
        grid->addWidget(edBorder2[s], s + 1, 1);
        grid->addWidget(cbxStyle[s], s + 1, 2);
        grid->addWidget(pnlColor[s], s + 1, 3);
        connect(cbxStyle[s], &QComboBox::currentTextChanged, this, &TfmCssBox::SchedulePreview);
        // The mirror image of the handler on the Sizes page: all five widths go back to edBorder
        // with their signals blocked, and one preview is scheduled.
        connect(edBorder2[s], &QLineEdit::textChanged, this, [this] {
            if (FLoading)
                return;
            for (int side = 0; side < 5; ++side) {
                const QSignalBlocker block(edBorder[side]);
                edBorder[side]->setText(edBorder2[side]->text());
            }
            SchedulePreview();
        });
    }
    // Clears the all-sides colour only, and hides itself as there is nothing left to reset. Load
    // and PickColor show it again when that swatch has a colour.
    btnDefAll = new QPushButton(QStringLiteral("Reset"), page);
    btnDefAll->setObjectName(QStringLiteral("btnDefAll"));
    btnDefAll->setAutoDefault(false);
    grid->addWidget(btnDefAll, 1, 4);
    connect(btnDefAll, &QPushButton::clicked, this, [this] {
        SetColorPanel(pnlColor[sAll], TEasyColor(ColorNone));
        btnDefAll->hide();
        SchedulePreview();
    });

    const char* const radiusCaptions[5] = {"border-radius:", "-top-left-radius",
                                           "-top-right-radius", "-bottom-left-radius",
                                           "-bottom-right-radius"};
    // Row 0 is the shorthand and the others are the corners, hence r - 1 for the name. Rows 1 to 5
    // of the grid hold the sides, so the radii start at row 7 and end at row 11; the stretch on
    // row 12 takes the spare height.
    for (int r = 0; r < 5; ++r) {
        lbRadius[r] = new QLabel(QString::fromLatin1(radiusCaptions[r]), page);
        edRadius[r] = new TCssNumberEdit(page);
        edRadius[r]->setObjectName(r == 0 ? QStringLiteral("border-radius")
                                          : QString::fromLatin1(CornerNames[r - 1]));
        edRadius[r]->setFixedWidth(52);
        grid->addWidget(lbRadius[r], 7 + r, 0, 1, 2);
        grid->addWidget(edRadius[r], 7 + r, 2);
        connect(edRadius[r], &QLineEdit::textChanged, this, [this] {
            if (!FLoading)
                SchedulePreview();
        });
    }
    grid->setRowStretch(12, 1);
    return page;
}

// Colour, check box and four pairs of a number box and a slider. The boxes hold the values that
// are written; a slider only sets its box and follows it.
QWidget* TfmCssBox::CreateShadowPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    chkInset = new QCheckBox(QStringLiteral("Inset"), page);
    form->addRow(chkInset);
    pnlShadow = CreateColorSwatch(page, QStringLiteral("pnlShadow"));
    pnlShadow->installEventFilter(this);
    btnDefShadow = new QPushButton(QStringLiteral("Reset"), page);
    btnDefShadow->setObjectName(QStringLiteral("btnDefShadow"));
    btnDefShadow->setAutoDefault(false);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(pnlShadow, 1);
    colorRow->addWidget(btnDefShadow);
    form->addRow(QStringLiteral("Color:"), colorRow);
    // Box and Bar are references to the members, which are thus set before any text changes;
    // ShadowBoxChanged compares its argument with edX and edY.
    const auto row = [this, page, form](const QString& Caption, const QString& Name, int Low,
                                        TCssNumberEdit*& Box, QSlider*& Bar) {
        Box = new TCssNumberEdit(page, true);
        Box->setObjectName(Name);
        Box->setFixedWidth(52);
        Bar = new QSlider(Qt::Horizontal, page);
        Bar->setObjectName(Name + QLatin1String("Bar"));
        Bar->setRange(Low, 30);
        auto* layout = new QHBoxLayout;
        layout->addWidget(Box);
        layout->addWidget(Bar, 1);
        form->addRow(Caption, layout);
        TCssNumberEdit* box = Box;
        QSlider* bar = Bar;
        // Setting the text passes the change on to ShadowBoxChanged, which marks the shadow as
        // edited, so nothing more is done here.
        connect(bar, &QSlider::valueChanged, this, [this, box](int Value) {
            if (FLoading)
                return;
            box->setText(QString::number(Value));
        });
        connect(box, &QLineEdit::textChanged, this,
                [this, box, bar] { ShadowBoxChanged(box, bar); });
        // A release selects the whole text, so that the next key replaces it.
        box->installEventFilter(this);
    };
    row(QStringLiteral("X offset:"), QStringLiteral("edX"), -30, edX, tbX);
    row(QStringLiteral("Y offset:"), QStringLiteral("edY"), -30, edY, tbY);
    row(QStringLiteral("Blur:"), QStringLiteral("edBlur"), 0, edBlur, tbBlur);
    row(QStringLiteral("Spread:"), QStringLiteral("edSpread"), -30, edSpread, tbSpread);
    // The clicked signal comes from the user only; setChecked in ReadShadow does not send it, so
    // reading a value does not count as an edit.
    connect(chkInset, &QCheckBox::clicked, this, &TfmCssBox::ShadowEdited);
    connect(btnDefShadow, &QPushButton::clicked, this, [this] {
        SetColorPanel(pnlShadow, TEasyColor(ColorNone));
        ShadowEdited();
    });
    // The handlers are already connected, so these texts can mark the shadow as changed. Load and
    // LoadShadow clear the mark before the dialog is used.
    edX->setText(QStringLiteral("0"));
    edY->setText(QStringLiteral("0"));
    return page;
}

void TfmCssBox::ShadowBoxChanged(TCssNumberEdit* Box, QSlider* Bar) {
    // X and Y are never empty; the track bar follows the number.
    if ((Box == edX || Box == edY) && Box->text().isEmpty()) {
        // Setting "0" calls this method again through textChanged, and that inner call moves the
        // slider and reports the edit; hence the return. The selection lets the next digit replace
        // the zero.
        Box->setText(QStringLiteral("0"));
        Box->selectAll();
        return;
    }
    {
        // The slider stops at the end of its range while the box keeps its number: with 45 in the
        // box the slider goes to 30. Unblocked, its signal would write 30 into the box. Fractions
        // are cut off, and a text without a number counts as 0.
        const QSignalBlocker block(Bar);
        Bar->setValue(int(NumberText(Box->text()).toDouble()));
    }
    if (!FLoading)
        ShadowEdited();
}

// FShadowChanged decides whether ShadowValue puts a new text together and whether Result writes
// the shadow at all, so each edit on the shadow page has to come through here.
void TfmCssBox::ShadowEdited() {
    if (FLoading)
        return;
    FShadowChanged = true;
    SchedulePreview();
}

// Reads the separate border declarations first and the border shorthands after them, so the
// shorthands can fill or clear the same fields. FKept starts empty, so a second call keeps nothing
// from the first.
void TfmCssBox::Load(const QStringList& Declarations) {
    FLoading = true;
    FDeclarations = Declarations;
    FKept.clear();
    const TDeclarations d(Declarations);
    for (TCssNumberEdit* box : {edWidth, edHeight}) {
        const QString name = box == edWidth ? QStringLiteral("width") : QStringLiteral("height");
        const QString value = d.Value(name);
        // Removes a hint left by an earlier Load; it is set again below only for a value the box
        // cannot show.
        box->setPlaceholderText(QString());
        if (IsBoxText(value)) {
            box->setText(StripPxUnit(value));
        } else {
            // Kept as written; the box says what stays.
            box->clear();
            box->setPlaceholderText(value);
            FKept.insert(name, value);
        }
    }
    // A shorthand that splits into four sides fills the side boxes and leaves the all-sides box
    // empty. Otherwise each of the five boxes shows the declaration of its own name, empty if
    // there is none.
    const auto readSides = [&d](const QString& Base, TCssNumberEdit* const* Boxes) {
        QString top, right, bottom, left;
        if (SplitBoxSides(d.Value(Base), top, right, bottom, left)) {
            Boxes[sAll]->clear();
            Boxes[sTop]->setText(top);
            Boxes[sRight]->setText(right);
            Boxes[sBottom]->setText(bottom);
            Boxes[sLeft]->setText(left);
            return;
        }
        for (int s = 0; s < 5; ++s)
            Boxes[s]->setText(StripPxUnit(d.Value(SideName(Base, s))));
    };
    readSides(QStringLiteral("margin"), edMargin);
    for (int s = 0; s < 5; ++s) {
        edBorder[s]->setText(
            StripPxUnit(d.Value(SideName(QStringLiteral("border"), s, QStringLiteral("-width")))));
        cbxStyle[s]->setEditText(
            d.Value(SideName(QStringLiteral("border"), s, QStringLiteral("-style"))));
        SetSwatchText(pnlColor[s],
                      d.Value(SideName(QStringLiteral("border"), s, QStringLiteral("-color"))));
    }
    // Has to follow the loop that fills the swatches: a colour is recognised as unreadable by the
    // swatch having no text although the declaration has a value. Result then writes it back
    // unless another colour is picked.
    for (int s = 0; s < 5; ++s) {
        const QString name = SideName(QStringLiteral("border"), s, QStringLiteral("-color"));
        const QString value = d.Value(name);
        if (!value.isEmpty() && GetColorPanelText(pnlColor[s]).isEmpty())
            FKept.insert(name, value);
    }
    for (int s = 0; s < 5; ++s) {
        edBorder[s]->setPlaceholderText(QString());
        const QString value = d.Value(SideName(QStringLiteral("border"), s));
        if (value.isEmpty())
            continue;
        if (!IsReadableBorder(value)) {
            // A border whose parts the boxes cannot all show stays as written while the
            // boxes of its side stay empty.
            FKept.insert(SideName(QStringLiteral("border"), s), value);
            edBorder[s]->clear();
            edBorder[s]->setPlaceholderText(value);
            cbxStyle[s]->setEditText(QString());
            SetSwatchText(pnlColor[s], QString());
            continue;
        }
        // The parser starts from the width and style already shown, whereas the colour starts
        // empty, so that a shorthand without a colour leaves the swatch from the separate
        // declaration alone.
        QString width = edBorder[s]->text();
        QString style = cbxStyle[s]->currentText();
        QString color;
        ParseBorderValue(value, width, style, color);
        edBorder[s]->setText(width);
        cbxStyle[s]->setEditText(style);
        if (!color.isEmpty())
            SetSwatchText(pnlColor[s], color);
    }
    // The change handlers do nothing while loading, so the widths of the Borders page are copied
    // here, after the shorthands have had their say.
    for (int s = 0; s < 5; ++s)
        edBorder2[s]->setText(edBorder[s]->text());
    readSides(QStringLiteral("padding"), edPadding);

    QStringList radius = {d.Value(QStringLiteral("border-radius"))};
    for (const char* corner : CornerNames)
        radius << d.Value(QString::fromLatin1(corner));
    // It is all or nothing: one radius that is not a single value empties and hides all five boxes
    // with their labels. Result and GenerateCss then leave the radius names out altogether, so the
    // rule's own stay untouched.
    FRadiusShown = std::all_of(radius.cbegin(), radius.cend(), IsSingleValue);
    for (int r = 0; r < 5; ++r) {
        edRadius[r]->setText(FRadiusShown ? StripPxUnit(radius[r]) : QString());
        edRadius[r]->setVisible(FRadiusShown);
        lbRadius[r]->setVisible(FRadiusShown);
    }
    ReadShadow(d.Value(QStringLiteral("box-shadow")));
    // Reset is offered only when there is an all-sides colour to clear.
    btnDefAll->setVisible(GetColorPanelColor(pnlColor[sAll]) != TEasyColor(ColorNone));
    // The order counts. FShadowChanged must be false before Result is called, or the baseline
    // would hold a shadow line; FLoading must be false before SchedulePreview, which does nothing
    // while it is set.
    FLoading = false;
    FShadowChanged = false;
    // The baseline is the dialog's own writing of the loaded values, not the input, so a mere
    // difference in spelling between the two is not taken for an edit.
    FBaseline = Result();
    SchedulePreview();
}

// Meaningful after Load only, which fills the baseline and the declarations; LoadShadow sets
// neither. The short-hand box counts as well, since switching it changes what Result writes.
QStringList TfmCssBox::Changes() const {
    return ChangedDeclarations(FBaseline, Result(), FDeclarations);
}

void TfmCssBox::LoadShadow(const QString& Value) {
    FShadowOnly = true;
    tabs->setTabVisible(0, false);
    tabs->setTabVisible(1, false);
    // The page is set as well as the tab, because the preview writes the shadow only while page 2
    // is current.
    tabs->setCurrentIndex(2);
    pages->setCurrentIndex(2);
    chkShortHand->hide();
    FLoading = true;
    ReadShadow(Value);
    FLoading = false;
    FShadowChanged = false;
    SchedulePreview();
}

// Takes the list apart and shows its first shadow; the others stay in FShadowItems for
// ShadowValue. From "1px 1px red, 2px 2px blue" the page shows the red one and keeps the blue one.
void TfmCssBox::ReadShadow(const QString& Value) {
    FShadowInput = Value.trimmed();
    FShadowItems.clear();
    SplitCssValueList(FShadowInput, FShadowItems);
    for (QString& item : FShadowItems)
        item = item.trimmed();
    const TBoxShadowParts parts =
        ParseBoxShadow(FShadowItems.isEmpty() ? QString() : FShadowItems.first());
    chkInset->setChecked(parts.Inset);
    // Missing offsets become "0", as these two boxes are never left empty; blur and spread may be
    // empty.
    edX->setText(parts.X.isEmpty() ? QStringLiteral("0") : parts.X);
    edY->setText(parts.Y.isEmpty() ? QStringLiteral("0") : parts.Y);
    edBlur->setText(parts.Blur);
    edSpread->setText(parts.Spread);
    // A shadow without a colour leaves the swatch as it was, grey after construction.
    if (!parts.Color.isEmpty())
        SetSwatchText(pnlShadow, parts.Color);
    // Setting a text that is already there sends no signal, so the sliders are placed here
    // directly. They are blocked so that a value beyond their range does not come back into the
    // box shortened.
    for (auto [box, bar] : {std::pair{edX, tbX}, std::pair{edY, tbY}, std::pair{edBlur, tbBlur},
                            std::pair{edSpread, tbSpread}}) {
        const QSignalBlocker block(bar);
        bar->setValue(int(NumberText(box->text()).toDouble()));
    }
}

// Until something is edited the input goes back as it was read, apart from blanks at its ends, so
// opening the page does not rewrite the list.
QString TfmCssBox::ShadowValue() const {
    if (!FShadowChanged)
        return FShadowInput;
    const QString shadow =
        JoinShadowValue(chkInset->isChecked(), edX->text(), edY->text(), edBlur->text(),
                        edSpread->text(), GetColorPanelText(pnlShadow));
    // The page edits the first shadow of the list; the others stay as they were.
    QStringList items = FShadowItems;
    // Only the first item is replaced: with A, B and C in the list, an edit gives the new shadow,
    // B and C. An empty list gets its first item here.
    if (items.isEmpty())
        items << shadow;
    else
        items[0] = shadow;
    // Empty items would leave stray commas in the joined text. A null string equals an empty one
    // in Qt, so both go.
    items.removeAll(QString());
    return items.join(QLatin1String(", "));
}

QString TfmCssBox::ShadowResult() const {
    return ShadowValue();
}

// Writes all the names the dialog manages in a fixed order, also those without a value, so that
// two results can be compared name by name. Radius and shadow are the exceptions, left out when
// hidden or unedited.
QStringList TfmCssBox::Result() const {
    TLines lines;
    // A box left empty over a kept value writes that value.
    const auto orKept = [this](const QString& Name, const QString& Value) {
        return Value.isEmpty() ? FKept.value(Name) : Value;
    };
    lines.Add(QStringLiteral("width"),
              orKept(QStringLiteral("width"), AddPxUnit(edWidth->text().trimmed())));
    lines.Add(QStringLiteral("height"),
              orKept(QStringLiteral("height"), AddPxUnit(edHeight->text().trimmed())));
    const bool shortHand = chkShortHand->isChecked();
    // With short-hand on and all four sides filled, one joined line is written and the side names
    // are listed empty. If a single side is missing, for example the left one, each box is written
    // under its own name. A "0" counts as filled.
    const auto writeSides = [&](const QString& Base, TCssNumberEdit* const* Boxes) {
        QString v[5];
        for (int s = 0; s < 5; ++s)
            v[s] = AddPxUnit(Boxes[s]->text().trimmed());
        const bool allSides = !v[sTop].isEmpty() && !v[sRight].isEmpty() && !v[sBottom].isEmpty() &&
                              !v[sLeft].isEmpty();
        if (shortHand && allSides) {
            // The all-sides box is not used here: four filled sides leave it nothing to set.
            lines.Add(Base, JoinBoxSides(v[sTop], v[sRight], v[sBottom], v[sLeft]));
            for (int s : {sLeft, sRight, sTop, sBottom})
                lines.Add(SideName(Base, s), QString());
            return;
        }
        lines.Add(Base, v[sAll]);
        for (int s : {sLeft, sRight, sTop, sBottom})
            lines.Add(SideName(Base, s), v[s]);
    };
    writeSides(QStringLiteral("margin"), edMargin);

    const QString border = QStringLiteral("border");
    const int order[5] = {sAll, sTop, sLeft, sRight, sBottom};
    if (shortHand) {
        // The fifteen separate names are first listed empty, since the shorthands below replace
        // them. They have to be there before the next loop, which fills or removes some of them
        // through Set.
        for (const char* kind : {"-width", "-style", "-color"})
            for (int s : order)
                lines.Add(SideName(border, s, QLatin1String(kind)), QString());
        for (int s : {sAll, sLeft, sRight, sTop, sBottom}) {
            const QString value =
                orKept(SideName(border, s), JoinBorderValue(edBorder[s]->text().trimmed(),
                                                            cbxStyle[s]->currentText().trimmed(),
                                                            GetColorPanelText(pnlColor[s])));
            lines.Add(SideName(border, s), value);
            // When the parts give no shorthand, the width and colour are still written under their
            // own names, so that input is not lost. Set overwrites the empty line of the name, or
            // removes it if the box is empty too.
            if (value.isEmpty()) {
                lines.Set(SideName(border, s, QStringLiteral("-width")),
                          AddPxUnit(edBorder[s]->text().trimmed()));
                const QString color = SideName(border, s, QStringLiteral("-color"));
                lines.Set(color, orKept(color, GetColorPanelText(pnlColor[s])));
            }
        }
    } else {
        for (int s : order)
            lines.Add(SideName(border, s, QStringLiteral("-width")),
                      AddPxUnit(edBorder[s]->text().trimmed()));
        for (int s : order)
            lines.Add(SideName(border, s, QStringLiteral("-style")),
                      cbxStyle[s]->currentText().trimmed());
        QString c[5];
        for (int s = 0; s < 5; ++s)
            c[s] = orKept(SideName(border, s, QStringLiteral("-color")),
                          GetColorPanelText(pnlColor[s]));
        // One border-color line replaces five only if the all-sides colour equals the four sides
        // as well. Four red sides with no all-sides colour are written one by one; five empty
        // colours give an empty border-color.
        if (c[sTop] == c[sBottom] && c[sLeft] == c[sRight] && c[sTop] == c[sLeft] &&
            c[sAll] == c[sTop]) {
            lines.Add(QStringLiteral("border-color"), c[sAll]);
            for (int s : {sTop, sLeft, sRight, sBottom})
                lines.Add(SideName(border, s, QStringLiteral("-color")), QString());
        } else {
            for (int s : order)
                lines.Add(SideName(border, s, QStringLiteral("-color")), c[s]);
        }
        // The parts are written separately here, so a shorthand is listed empty, except one that
        // was kept because the fields could not show it.
        for (int s : {sAll, sLeft, sRight, sTop, sBottom})
            lines.Add(SideName(border, s), FKept.value(SideName(border, s)));
    }
    writeSides(QStringLiteral("padding"), edPadding);
    // Radii are written the same way whether short-hand is on or off.
    if (FRadiusShown) {
        lines.Add(QStringLiteral("border-radius"), AddPxUnit(edRadius[0]->text().trimmed()));
        for (int r = 0; r < 4; ++r)
            lines.Add(QString::fromLatin1(CornerNames[r]),
                      AddPxUnit(edRadius[r + 1]->text().trimmed()));
    }
    // Only a shadow the page changed is written: the rule's own list stays otherwise.
    if (FShadowChanged)
        lines.Add(QStringLiteral("box-shadow"), ShadowValue());
    return lines.Text();
}

// Collects declarations for the preview, where order matters because they become CSS text as they
// stand. Empty values are left out. The short-hand box and the kept values are not considered.
QStringList TfmCssBox::GenerateCss() const {
    QStringList out;
    const auto add = [&out](const QString& Name, const QString& Value) {
        if (!Value.isEmpty())
            out << Name + u'=' + Value;
    };
    if (!FShadowOnly) {
        add(QStringLiteral("width"), AddPxUnit(edWidth->text().trimmed()));
        add(QStringLiteral("height"), AddPxUnit(edHeight->text().trimmed()));
        // The all-sides entry comes first: in CSS the later declaration wins, so "margin-left"
        // after "margin" keeps its effect.
        const int sides[5] = {sAll, sLeft, sRight, sTop, sBottom};
        for (int s : sides)
            add(SideName(QStringLiteral("margin"), s), AddPxUnit(edMargin[s]->text().trimmed()));
        QString borders[5];
        for (int s : sides) {
            borders[s] =
                JoinBorderValue(edBorder[s]->text().trimmed(), cbxStyle[s]->currentText().trimmed(),
                                GetColorPanelText(pnlColor[s]));
            add(SideName(QStringLiteral("border"), s), borders[s]);
        }
        // Runs after all the shorthands are written, because a border shorthand that follows would
        // reset the width and colour of its side.
        for (int s : sides)
            if (borders[s].isEmpty()) {
                add(SideName(QStringLiteral("border"), s, QStringLiteral("-width")),
                    AddPxUnit(edBorder[s]->text().trimmed()));
                add(SideName(QStringLiteral("border"), s, QStringLiteral("-color")),
                    GetColorPanelText(pnlColor[s]));
            }
        for (int s : sides)
            add(SideName(QStringLiteral("padding"), s), AddPxUnit(edPadding[s]->text().trimmed()));
        if (FRadiusShown) {
            add(QStringLiteral("border-radius"), AddPxUnit(edRadius[0]->text().trimmed()));
            for (int r = 0; r < 4; ++r)
                add(QString::fromLatin1(CornerNames[r]),
                    AddPxUnit(edRadius[r + 1]->text().trimmed()));
        }
    }
    // The shadow appears in the preview only on its own page, edited or not, since ShadowValue
    // gives the input when nothing has changed.
    if (pages->currentIndex() == 2)
        add(QStringLiteral("box-shadow"), ShadowValue());
    return out;
}

// Shows the edited element between two neighbours, so that margins can be seen. Each line is split
// at its first "=", so a value may contain others.
QString TfmCssBox::PreviewHtml() const {
    QString declarations;
    for (const QString& line : GenerateCss()) {
        const qsizetype eq = line.indexOf(u'=');
        declarations +=
            line.left(eq) + QLatin1String(": ") + line.mid(eq + 1) + QLatin1String(";\r\n");
    }
    QString neighbour;
    if (pages->currentIndex() == 2) {
        // Added last, so these win over the margin and padding from the other pages. With the
        // neighbours hidden, the shadow has free room on all sides.
        declarations += QLatin1String("margin: 30px; padding: 20px;");
        neighbour = QStringLiteral("display: none;");
    }
    // The replacement below covers the whole sheet, which has no "<" of its own. The blank after
    // "\3c" ends the escape; without it a following letter such as "b" would be read as another
    // hex digit.
    QString sheet = QStringLiteral("#block { background-color: #EAEAEA; padding: 10px; "
                                   "text-align: center; ") +
                    neighbour + QStringLiteral("} #test { background-color: #D2E9FF; ") +
                    declarations + u'}';
    // A value must not end the style element: "<" is written as its CSS escape.
    sheet.replace(u'<', QLatin1String("\\3c "));
    return QStringLiteral("<!DOCTYPE html><html><head><title>Preview</title>"
                          "<style type=\"text/css\">\r\n") +
           sheet +
           QStringLiteral("\r\n</style></head><body>\r\n<div id=\"block\">previous element</div>"
                          "\r\n<div id=\"test\">Content Text</div>\r\n<div id=\"block\">next "
                          "element</div>\r\n</body></html>");
}

// Does nothing while loading, when the fields are only partly filled; Load and LoadShadow call it
// themselves once they are done.
void TfmCssBox::SchedulePreview() {
    if (!FLoading)
        FPreviewTimer->start();
}

// FStyleData is filled even when there is no web view, so the generated text is available without
// one.
void TfmCssBox::GeneratePreview() {
    FStyleData = GenerateCss().join(QLatin1String("\r\n"));
    if (Preview)
        Preview->setHtml(PreviewHtml());
}

// A shadow colour has to go through ShadowEdited, or ShadowValue would still return the text that
// was read. The Reset button is updated for any panel, as the all-sides swatch may be the one that
// changed.
void TfmCssBox::PickColor(QLabel* Panel) {
    PickColorForPanel(Panel);
    btnDefAll->setVisible(GetColorPanelColor(pnlColor[sAll]) != TEasyColor(ColorNone));
    if (Panel == pnlShadow)
        ShadowEdited();
    else
        SchedulePreview();
}

// Gives each shape its own colour and its boxes a slightly lighter one, 8 percent brighter. Shapes
// not built yet are skipped.
void TfmCssBox::ResetHighlights() {
    for (int i = 0; i < 4; ++i) {
        if (!FShapes[i])
            continue;
        QPalette palette = FShapes[i]->palette();
        palette.setColor(QPalette::Window, QColor(QLatin1String(ShapeColors[i])));
        FShapes[i]->setPalette(palette);
        for (QWidget* box : std::as_const(FShapeBoxes[i])) {
            QPalette boxPalette = box->palette();
            boxPalette.setColor(QPalette::Base, QColor(QLatin1String(ShapeColors[i])).lighter(108));
            box->setPalette(boxPalette);
        }
    }
}

// Starts from the plain colours, so no more than one shape is highlighted at a time. A frame that
// is not one of the four just clears the highlight.
void TfmCssBox::Highlight(QFrame* Shape) {
    ResetHighlights();
    for (int i = 0; i < 4; ++i) {
        if (FShapes[i] != Shape)
            continue;
        QPalette palette = Shape->palette();
        palette.setColor(QPalette::Window, QColor(QLatin1String(HighlightColor)));
        Shape->setPalette(palette);
        for (QWidget* box : std::as_const(FShapeBoxes[i])) {
            QPalette boxPalette = box->palette();
            boxPalette.setColor(QPalette::Base, Qt::white);
            box->setPalette(boxPalette);
        }
    }
}

bool TfmCssBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton) {
            if (Watched == pnlShadow || std::find(std::begin(pnlColor), std::end(pnlColor),
                                                  Watched) != std::end(pnlColor)) {
                // The swatches are labels and have no click of their own; the left release opens
                // the picker, and the event ends here.
                PickColor(static_cast<QLabel*>(Watched));
                return true;
            }
            // The filter runs before the box handles the release itself, so the selection is put
            // off until that is done. With the box as context, the call is dropped if the box is
            // gone by then.
            for (TCssNumberEdit* box : {edX, edY, edBlur, edSpread})
                if (Watched == box)
                    QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
    } else if (Event->type() == QEvent::Enter) {
        for (QFrame* shape : FShapes)
            if (Watched == shape) {
                Highlight(shape);
                return false;
            }
        if (Watched == pages->widget(0))
            ResetHighlights();
    } else if (Event->type() == QEvent::Leave) {
        // Back out into the shape around it, or off the diagram.
        for (int i = 0; i < 4; ++i)
            if (Watched == FShapes[i]) {
                // Moving from an inner shape to the one around it sends no Enter to the outer one,
                // as the pointer never left it. So leaving FShapes[3], the content, highlights
                // FShapes[2], the padding; leaving the margin clears everything.
                if (i == 0)
                    ResetHighlights();
                else
                    Highlight(FShapes[i - 1]);
            }
    }
    return QDialog::eventFilter(Watched, Event);
}

// On Cancel the list is left as it was. On OK it is replaced by the changes alone, so the caller
// gets no full set of declarations back.
bool TAuthoringTools::EditBoxProperties(QStringList& Declarations) {
    TfmCssBox dialog(TLarkwell::MainForm());
    dialog.Load(Declarations);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Declarations = dialog.Changes();
    return true;
}

// Returns true only if the dialog was accepted and the shadow edited; OK without an edit leaves
// Value untouched, just as Cancel does.
bool TAuthoringTools::EditBoxShadow(QString& Value) {
    TfmCssBox dialog(TLarkwell::MainForm());
    dialog.LoadShadow(Value);
    if (dialog.exec() != QDialog::Accepted || !dialog.ShadowChanged())
        return false;
    Value = dialog.ShadowResult();
    return true;
}
