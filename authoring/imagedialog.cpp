/*
 * Runs the dialog that inserts or edits an image tag, either a plain picture with an optional link
 * around it or an image field of a form. Both entry functions choose the kind through iData and
 * run the same form. When the form opens, the tag's attributes or the stored border choice fill a
 * TImageState, which then fills the fields. From then on a change of the source refreshes the size
 * from the picture file, unless Fix is ticked. The answer is built from the fields together with
 * the state read at the start, which keeps what no field shows.
 */
#include "authoring/imagedialog.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"
#include "foundation/registryapi.h"
#include "language/cssdeclarations.h"
#include "platform/desktopprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// ---- rules

void ReadImageAttributes(TImageState& State, const QString& List) {
    // Collected apart from State and assigned at the end, so a tag without a width or height
    // leaves that size empty instead of keeping an earlier one.
    QString width;
    QString height;
    // The names "ahref" and "atarget" stand for the link around the image: they fill the Url and
    // Target that BuildImageAnswer writes as href and target of the link. If a name comes twice,
    // the later value wins.
    for (const TTagAttribute& a : ReadTagAttributes(List)) {
        if (a.Name == u"ahref") {
            State.Url = a.Value;
        } else if (a.Name == u"atarget") {
            // A known target is taken in lower case to match its entry in the list, while any
            // other frame name keeps its letter case.
            const QString lower = a.Value.toLower();
            State.Target = TagTargets().contains(lower) ? lower : a.Value;
        } else if (a.Name == u"src") {
            State.Source = a.Value;
        } else if (a.Name == u"width") {
            width = TagNumber(a.Value);
        } else if (a.Name == u"height") {
            height = TagNumber(a.Value);
        } else if (a.Name == u"border") {
            // Only an exact 0 ticks the box; a border of 1 or 2 leaves NoBorder as it was.
            if (a.Value == u"0")
                State.NoBorder = true;
        } else if (a.Name == u"alt") {
            State.Alt = a.Value;
        } else if (a.Name == u"id") {
            State.ID = a.Value;
        } else if (a.Name == u"name") {
            State.Name = a.Value;
        } else if (a.Name == u"style") {
            State.StyleValue = a.Value;
        }
    }
    // The style is looked at after the loop, since the style attribute may stand anywhere in the
    // list. Either source is enough for NoBorder: the attribute, or a style border of 0, 0px or
    // none.
    const QString border = GetStyleProperty(State.StyleValue, QStringLiteral("border")).trimmed();
    if (border == u"0" || border == u"0px" || border.compare(u"none", Qt::CaseInsensitive) == 0)
        State.NoBorder = true;
    const QString floatValue = GetStyleProperty(State.StyleValue, QStringLiteral("float"));
    if (!floatValue.isEmpty())
        State.Float = floatValue;
    const QString align = GetStyleProperty(State.StyleValue, QStringLiteral("vertical-align"));
    if (!align.isEmpty())
        State.VerticalAlign = align;
    // The tag's own size, whatever the picture file says and whichever came first.
    State.Width = width;
    State.Height = height;
}

// Takes the size from the picture file that State.Source names. With Fix set the size stays
// untouched, whatever the source is.
void ApplyImageSource(TImageState& State, const QString& DocFileName) {
    if (State.Fix)
        return;
    // A relative source is resolved against the document's folder by joining the two texts: for a
    // document /site/index.html and the source img/a.png the path is /site/img/a.png. A document
    // without a file name gives an empty folder, so the source is used as it stands.
    const QString folder =
        DocFileName.isEmpty() ? QString() : QFileInfo(DocFileName).absolutePath() + u'/';
    const QString path = folder + State.Source;
    const QFileInfo info(path);
    // An empty source has to be caught here, before the file is measured. A source that names no
    // existing file clears the size, so that the numbers of the previous picture do not stay
    // beside the new name.
    if (State.Source.isEmpty() || !info.isFile()) {
        State.Width.clear();
        State.Height.clear();
        return;
    }
    int width = -1;
    int height = -1;
    // A file that exists but whose size cannot be read leaves Width and Height as they were; the
    // starting -1 marks a number that was not filled in.
    if (GetImageFileSize(path, width, height) && width >= 0 && height >= 0) {
        State.Width = QString::number(width);
        State.Height = QString::number(height);
    }
}

// Turns the state into the texts the caller gets. TTagTexts gathers two of them side by side: Set,
// the tag with its attributes, and Remove, which names those to take away from an existing tag.
void BuildImageAnswer(const TImageState& State, bool Editing, bool Xhtml, TSetAppData& Out) {
    Out = TSetAppData();
    TTagTexts texts(State.FormImage ? QStringLiteral("input") : QStringLiteral("img"));
    if (State.FormImage) {
        texts.SetOrRemove(QStringLiteral("id"), State.ID);
        texts.Always(QStringLiteral("name"), State.Name);
        texts.Always(QStringLiteral("type"), QStringLiteral("image"));
    }
    texts.Always(QStringLiteral("src"), State.Source);
    texts.SetOrRemove(QStringLiteral("width"), State.Width);
    texts.SetOrRemove(QStringLiteral("height"), State.Height);
    // Starts from the style as read, so that properties without a field of their own, a margin for
    // instance, survive the edit. The border, float and alignment must be put in before the style
    // goes into the tag text below.
    QString style = State.StyleValue;
    const bool legacyBorder = State.NoBorder;
    if (State.NoBorder)
        SetStyleProperty(style, QStringLiteral("border"), QStringLiteral("0"));
    SetStyleProperty(style, QStringLiteral("float"), State.Float.trimmed());
    SetStyleProperty(style, QStringLiteral("vertical-align"), State.VerticalAlign.trimmed());
    // The border is now expressed in the style, so the old border attribute is handed over for
    // removal and the two do not stand side by side.
    if (legacyBorder)
        texts.SetOrRemove(QStringLiteral("border"), QString(), true);
    texts.SetOrRemove(QStringLiteral("style"), style);
    texts.Always(QStringLiteral("alt"), State.Alt);
    texts.CloseEmpty(Xhtml);

    QString linkStart;
    QString linkRemove;
    const QString url = State.Url.trimmed();
    if (!State.FormImage && !url.isEmpty() && url != u"http://") {
        TTagTexts link(QStringLiteral("a"));
        link.Always(QStringLiteral("href"), State.Url);
        if (!State.Target.isEmpty())
            link.Always(QStringLiteral("target"), State.Target);
        link.CloseStart();
        linkStart = link.Set;
        // The removal text is itself written as a tag: with no target chosen it names target, so a
        // target the link had goes away; otherwise it names nothing.
        linkRemove =
            State.Target.isEmpty() ? QStringLiteral("<a target=\"\">") : QStringLiteral("<a >");
    }
    // An edit keeps image and link apart, since each changes a tag of its own: TextBuffC holds the
    // link's start tag on its first line and its removal text on the second, and is not filled
    // without a link. An insert needs one piece of markup, so the link is wrapped around the image
    // in TextBuffA.
    if (Editing) {
        Out.TextBuffA = texts.Set;
        Out.TextBuffB = texts.Remove;
        if (!linkStart.isEmpty())
            Out.TextBuffC = linkStart + QStringLiteral("\r\n") + linkRemove;
    } else {
        Out.TextBuffA =
            linkStart.isEmpty() ? texts.Set : linkStart + texts.Set + QStringLiteral("</a>");
        Out.TextBuffB = texts.Remove;
    }
}

QString ImageSettingsKey() {
    return SettingsRootPath + QStringLiteral("Image");
}

// A portable installation keeps the choice in its own settings file, beside the program.
bool ReadImageNoBorder(bool& NoBorder) {
    // False means that no choice is stored, and NoBorder is then left untouched. The value is
    // called Border but holds the state of the "No border" box itself: true stands for no border.
    // WriteImageNoBorder stores it in the same sense, so the two must change together.
    TRegistryAPI store(PortableMode);
    if (!store.OpenKey(ImageSettingsKey(), false) || !store.ValueExists(QStringLiteral("Border")))
        return false;
    NoBorder = store.ReadBool(QStringLiteral("Border"));
    return true;
}

void WriteImageNoBorder(bool NoBorder) {
    TRegistryAPI store(PortableMode);
    // A key that cannot be opened is passed over silently: the choice is not remembered, but the
    // dialog's answer does not depend on it.
    if (store.OpenKey(ImageSettingsKey(), true))
        store.WriteBool(QStringLiteral("Border"), NoBorder);
}

// ---- the form

TImageForm::TImageForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TImageForm"));
    setWindowTitle(captTagImage);
    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl);

    FormTab = new QWidget(PageControl);
    FormTab->setObjectName(QStringLiteral("FormTab"));
    auto* formLayout = new QFormLayout(FormTab);
    edName = TagLineEdit(FormTab, "edName");
    edID = TagLineEdit(FormTab, "edID");
    formLayout->addRow(QStringLiteral("&Name:"), edName);
    formLayout->addRow(QStringLiteral("&ID:"), edID);
    PageControl->addTab(FormTab, QStringLiteral("Form Field"));

    GeneralTab = new QWidget(PageControl);
    GeneralTab->setObjectName(QStringLiteral("GeneralTab"));
    auto* general = new QVBoxLayout(GeneralTab);
    auto* fields = new QFormLayout;
    edSource = TagLineEdit(GeneralTab, "edSource");
    auto* browse = new QToolButton(GeneralTab);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Select File"));
    btnBrowse = browse;
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(edSource, 1);
    sourceRow->addWidget(browse);
    // Qt gives a row label no buddy when the field is a layout, so this label is made by hand and
    // told which edit it belongs to.
    auto* sourceLabel = TagCaption(QStringLiteral("&Source:"), edSource, GeneralTab);
    fields->addRow(sourceLabel, sourceRow);
    edAlt = TagLineEdit(GeneralTab, "edAlt");
    fields->addRow(QStringLiteral("&Alt. text:"), edAlt);
    general->addLayout(fields);

    auto* sizeBox = new QGroupBox(QStringLiteral("Size"), GeneralTab);
    auto* size = new QHBoxLayout(sizeBox);
    edWidth = new TTagNumberEdit(sizeBox, 0, 9999);
    edWidth->setObjectName(QStringLiteral("edWidth"));
    edWidth->AllowDecimal = true;
    edHeight = new TTagNumberEdit(sizeBox, 0, 9999);
    edHeight->setObjectName(QStringLiteral("edHeight"));
    edHeight->AllowDecimal = true;
    auto* widthLabel = TagCaption(QStringLiteral("&Width:"), edWidth, sizeBox);
    auto* heightLabel = TagCaption(QStringLiteral("&Height:"), edHeight, sizeBox);
    cbFix = new QCheckBox(QStringLiteral("&Fix"), sizeBox);
    cbFix->setObjectName(QStringLiteral("cbFix"));
    size->addWidget(widthLabel);
    size->addWidget(edWidth, 1);
    size->addWidget(heightLabel);
    size->addWidget(edHeight, 1);
    size->addWidget(cbFix);
    general->addWidget(sizeBox);

    LinkBox = new QGroupBox(QStringLiteral("Hyperlink"), GeneralTab);
    LinkBox->setObjectName(QStringLiteral("LinkBox"));
    auto* link = new QFormLayout(LinkBox);
    edUrl = TagLineEdit(LinkBox, "edUrl");
    auto* email = new QToolButton(LinkBox);
    email->setObjectName(QStringLiteral("btnEmail"));
    email->setText(QStringLiteral("@"));
    email->setToolTip(QStringLiteral("Make a hyperlink to e-mail"));
    btnEmail = email;
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(edUrl, 1);
    urlRow->addWidget(email);
    auto* urlLabel = TagCaption(QStringLiteral("&URL:"), edUrl, LinkBox);
    link->addRow(urlLabel, urlRow);
    cbxTarget = TagEmptyCombo(LinkBox, "cbxTarget", TagTargets());
    link->addRow(QStringLiteral("&Target:"), cbxTarget);
    general->addWidget(LinkBox);

    auto* cssBox = new QGroupBox(QStringLiteral("CSS"), GeneralTab);
    auto* css = new QFormLayout(cssBox);
    cbxFloat = TagEmptyCombo(cssBox, "cbxFloat", {QStringLiteral("left"), QStringLiteral("right")});
    css->addRow(QStringLiteral("&Float:"), cbxFloat);
    cbxVerticalAlign =
        TagEmptyCombo(cssBox, "cbxVerticalAlign",
                      {QStringLiteral("baseline"), QStringLiteral("sub"), QStringLiteral("super"),
                       QStringLiteral("top"), QStringLiteral("text-top"), QStringLiteral("middle"),
                       QStringLiteral("bottom"), QStringLiteral("text-bottom")});
    css->addRow(QStringLiteral("&Vertical-Align:"), cbxVerticalAlign);
    cbNoBorder = new QCheckBox(QStringLiteral("No &border"), cssBox);
    cbNoBorder->setObjectName(QStringLiteral("cbNoBorder"));
    css->addRow(cbNoBorder);
    general->addWidget(cssBox);
    general->addStretch(1);
    PageControl->addTab(GeneralTab, QStringLiteral("General"));

    AddButtons(main);
    setMinimumWidth(420);

    // textChanged also fires when code sets the text, not just on typing. That is why FormShow has
    // to raise FShowing while it fills the fields.
    connect(edSource, &QLineEdit::textChanged, this, [this] { SourceChanged(); });
    connect(browse, &QToolButton::clicked, this,
            [this] { BrowseFile(edSource, QStringLiteral("Select File"), TagImageFilter); });
    // Replaces the whole address and leaves the caret behind the colon with nothing selected, so
    // that the mail address can be typed straight on.
    connect(email, &QToolButton::clicked, this, [this] {
        edUrl->setText(QStringLiteral("mailto:"));
        edUrl->setFocus();
        edUrl->setCursorPosition(int(edUrl->text().size()));
        edUrl->deselect();
    });
}

void TImageForm::Show(const TImageState& S) {
    edName->setText(S.Name);
    edID->setText(S.ID);
    edSource->setText(S.Source);
    edAlt->setText(S.Alt);
    edWidth->setText(S.Width);
    edHeight->setText(S.Height);
    cbFix->setChecked(S.Fix);
    edUrl->setText(S.Url);
    SetTagComboText(cbxTarget, S.Target);
    SetTagComboText(cbxFloat, S.Float);
    SetTagComboText(cbxVerticalAlign, S.VerticalAlign);
    cbNoBorder->setChecked(S.NoBorder);
}

// Prepares the form for one request. FRead starts afresh, so nothing of an earlier tag is carried
// over, and the kind of image decides whether the name and ID page or the link box is visible.
void TImageForm::FormShow() {
    FShowing = true;
    FRead = TImageState();
    FRead.FormImage = Data.iData == 1;
    const int formIndex = PageControl->indexOf(FormTab);
    PageControl->setTabVisible(formIndex, FRead.FormImage);
    LinkBox->setVisible(!FRead.FormImage);
    // An edited tag speaks for itself; the remembered border choice is used for a new image only.
    if (Editing()) {
        ReadImageAttributes(FRead, Data.sData);
    } else {
        // A store that cannot be read leaves the box as it starts.
        bool noBorder = false;
        if (ReadImageNoBorder(noBorder))
            FRead.NoBorder = noBorder;
    }
    Show(FRead);
    if (FRead.FormImage) {
        PageControl->setCurrentWidget(FormTab);
        edName->setFocus();
    } else {
        PageControl->setCurrentWidget(GeneralTab);
        edSource->setFocus();
    }
    FShowing = false;
}

void TImageForm::SourceChanged() {
    // Reading the tag shows its own size, not the file's.
    if (FShowing)
        return;
    // Runs on every change of the text, so while a path is being typed the size is empty until it
    // names a file: img/a.pn clears it, img/a.png fills it in. With Fix ticked the same numbers
    // are written back.
    TImageState s = State();
    ApplyImageSource(s, Data.DocFileName);
    edWidth->setText(s.Width);
    edHeight->setText(s.Height);
}

// The fields as they stand now. The kind of image and the original style have no field and come
// from FRead; without that style, BuildImageAnswer would lose the properties the dialog does not
// show.
TImageState TImageForm::State() const {
    TImageState s;
    s.FormImage = FRead.FormImage;
    s.StyleValue = FRead.StyleValue;
    s.Name = edName->text();
    s.ID = edID->text();
    s.Source = edSource->text();
    s.Alt = edAlt->text();
    s.Width = edWidth->text();
    s.Height = edHeight->text();
    s.Fix = cbFix->isChecked();
    s.Url = edUrl->text();
    s.Target = cbxTarget->currentText();
    s.Float = cbxFloat->currentText();
    s.VerticalAlign = cbxVerticalAlign->currentText();
    s.NoBorder = cbNoBorder->isChecked();
    return s;
}

bool TImageForm::BuildAnswer() {
    // Stored for edits as well as inserts, so the box as last answered here is the starting choice
    // for the next new image.
    WriteImageNoBorder(cbNoBorder->isChecked());
    TSetAppData out;
    BuildImageAnswer(State(), Editing(), Data.DocIsXHTML, out);
    TakeAnswer(out);
    return true;
}

// ---- entries

int ShowImageDialog(const TGetAppData& Data, TSetAppData& Result) {
    // Works on a copy because Data is const; an iData set by the caller is overridden, as FormShow
    // takes 1 for a form image and other values for a plain one.
    TGetAppData request = Data;
    request.iData = 0;
    return RunTagForm<TImageForm>(request, Result, tdrInsert, tdrEditTag);
}

int ShowFormImageDialog(const TGetAppData& Data, TSetAppData& Result) {
    TGetAppData request = Data;
    request.iData = 1;
    return RunTagForm<TImageForm>(request, Result, tdrInsert, tdrEditTag);
}
