/*
 * Translates between a link's attribute text, a TLinkState and the fields of the Hyperlink dialog.
 * For an existing link, FormShow passes Data.sData through ReadLinkAttributes and fills the
 * fields; at the end BuildAnswer collects them with State and BuildLinkAnswer turns them into tag
 * text. The reading and building functions touch no widget. The tab index, the stacked page index
 * and the TLinkPage number are one and the same value, so tabs and pages must be added in the
 * order of the enum.
 */
#include "authoring/linkdialog.h"

#include "authoring/tagdialogentries.h"
#include "foundation/messagetexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// ---- rules

namespace {

const QLatin1String LinkMailtoPrefix("mailto:");

// The address and subject of a mailto href, as written.
void ReadMailHref(TLinkState& State, const QString& Href) {
    // The caller has already matched the prefix, so its length can be cut off blindly. For
    // "mailto:info?subject=Hi&cc=x" the text is "info?subject=Hi&cc=x", To becomes "info" and
    // Subject "Hi".
    const QString text = Href.mid(LinkMailtoPrefix.size());
    const qsizetype question = text.indexOf(u'?');
    const qsizetype amp = text.indexOf(u'&');
    qsizetype separator = question;
    // The address ends at whichever of "?" and "&" comes first, so "info&subject=Hi" splits just
    // as "info?subject=Hi" does.
    if (separator < 0 || (amp >= 0 && amp < separator))
        separator = amp;
    if (separator < 0) {
        State.To = text;
        return;
    }
    State.To = text.left(separator);
    const QString rest = text.mid(separator + 1);
    const QLatin1String subject("subject=");
    const qsizetype at = rest.indexOf(subject);
    if (at < 0)
        return;
    const qsizetype from = at + subject.size();
    // The subject runs to the next "&" or, without one, to the end of the text.
    const qsizetype end = rest.indexOf(u'&', from);
    State.Subject = end < 0 ? rest.mid(from) : rest.mid(from, end - from);
}

} // namespace

// Works in two passes, because what href, name and id mean depends on the page, and the href that
// decides the page may come after them in the list.
void ReadLinkAttributes(TLinkState& State, const QString& List) {
    const QList<TTagAttribute> attributes = ReadTagAttributes(List);
    // Replaces the Url default of TLinkState, so that an element with an id and no href opens on
    // the bookmark page.
    State.Page = TLinkPage::Bookmark;
    for (const TTagAttribute& a : attributes) {
        if (a.Name != u"href")
            continue;
        if (a.Value.startsWith(u'#'))
            State.Page = TLinkPage::Bookmark;
        else if (a.Value.startsWith(LinkMailtoPrefix, Qt::CaseInsensitive))
            State.Page = TLinkPage::Email;
        else
            State.Page = TLinkPage::Url;
        // Later href attributes have no say in the page.
        break;
    }
    for (const TTagAttribute& a : attributes) {
        if (a.Name == u"target") {
            State.Target = a.Value;
        } else if (a.Name == u"title") {
            State.Title = a.Value;
        } else if (State.Page == TLinkPage::Bookmark) {
            // On this page name, id and href all write State.Name, and the last one in the list
            // wins: an id "a" followed by href "#b" ends as a link to "b", with CreateBookmark
            // false.
            if (a.Name == u"name" || a.Name == u"id") {
                State.Name = a.Value;
                State.CreateBookmark = true;
            } else if (a.Name == u"href") {
                State.Name = a.Value.startsWith(u'#') ? a.Value.mid(1) : a.Value;
                State.CreateBookmark = false;
            }
        } else if (a.Name == u"href") {
            if (State.Page == TLinkPage::Email)
                ReadMailHref(State, a.Value);
            else
                State.Url = a.Value;
        }
    }
}

void BuildLinkAnswer(const TLinkState& State, bool Editing, TSetAppData& Out) {
    Out = TSetAppData();
    TTagTexts texts(QStringLiteral("a"));
    switch (State.Page) {
    case TLinkPage::Url:
        texts.SetOrRemove(QStringLiteral("href"), State.Url);
        break;
    case TLinkPage::Email:
        // This value is never empty: the scheme and "?subject=" are written even when both fields
        // are blank. To "info" with no subject gives "mailto:info?subject=".
        texts.SetOrRemove(QStringLiteral("href"), LinkMailtoPrefix + State.To +
                                                      QStringLiteral("?subject=") + State.Subject);
        break;
    case TLinkPage::Bookmark:
        // A bookmark target is marked by its id and asks for href to be dropped; a link to a
        // bookmark gets "#" and the name. A new link with a blank name is written with the href
        // "#".
        if (State.CreateBookmark) {
            texts.SetOrRemove(QStringLiteral("id"), State.Name);
            texts.SetOrRemove(QStringLiteral("href"), QString(), true);
        } else if (!State.Name.isEmpty() || !Editing) {
            texts.SetOrRemove(QStringLiteral("href"), u'#' + State.Name);
        }
        // (A link edited without a bookmark name keeps its href as written, or none.)
        break;
    }
    texts.SetOrRemove(QStringLiteral("target"), State.Target);
    texts.SetOrRemove(QStringLiteral("title"), State.Title);
    // Comes after the last attribute and before the texts are read out.
    texts.CloseStart();
    Out.TextBuffA = texts.Set;
    Out.TextBuffB = Editing ? texts.Remove : QStringLiteral("</a>");
}

QString WithLinkPrefix(const QString& Url, const QString& Prefix) {
    QString rest = Url;
    for (const char* known : {"http://", "https://", "ftp://", "mailto:"}) {
        if (rest.startsWith(QLatin1String(known)))
            rest = rest.mid(qsizetype(qstrlen(known)));
    }
    return Prefix + rest;
}

// ---- the form

namespace {

// The focus in Edit with the caret after its last character, nothing selected.
void FocusLinkFieldEnd(QLineEdit* Edit) {
    Edit->setFocus();
    Edit->deselect();
    Edit->setCursorPosition(int(Edit->text().size()));
}

} // namespace

// Builds the widgets and their connections; the values of an edited link are put in later by
// FormShow.
TLinkForm::TLinkForm(QWidget* Parent) : TTagForm(Parent) {
    setObjectName(QStringLiteral("TLinkForm"));
    setWindowTitle(captTagLink);
    auto* main = new QVBoxLayout(this);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    TabControl->setExpanding(false);
    TabControl->addTab(QStringLiteral("URL Hyperlink"));
    TabControl->addTab(QStringLiteral("E-mail Hyperlink"));
    TabControl->addTab(QStringLiteral("Bookmark Hyperlink"));
    main->addWidget(TabControl);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    main->addWidget(Notebook);

    auto* urlPage = new QWidget(Notebook);
    urlPage->setObjectName(QStringLiteral("URL"));
    auto* url = new QFormLayout(urlPage);
    edURL = TagLineEdit(urlPage, "edURL");
    auto* browse = new QToolButton(urlPage);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Select File"));
    btnBrowse = browse;
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(edURL, 1);
    urlRow->addWidget(browse);
    auto* urlLabel = TagCaption(QStringLiteral("&URL:"), edURL, urlPage);
    url->addRow(urlLabel, urlRow);
    auto* quick = new QHBoxLayout;
    const auto prefixButton = [&](const char* Name, const char* Caption, const char* Prefix) {
        auto* b = new QPushButton(QLatin1String(Caption), urlPage);
        b->setObjectName(QLatin1String(Name));
        // A push button in a dialog is otherwise auto-default, and Enter could then press a quick
        // pick instead of the dialog's default button.
        b->setAutoDefault(false);
        quick->addWidget(b);
        const QString prefix = QLatin1String(Prefix);
        // The slot holds its own copy of the prefix, since the lambda's parameters and the
        // constructor's locals are gone by the time the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, prefix] { SetPrefix(prefix); });
        return b;
    };
    btnHttp = prefixButton("btnHttp", "http", "http://");
    btnHttps = prefixButton("btnHttps", "https", "https://");
    btnFtp = prefixButton("btnFtp", "ftp", "ftp://");
    btnMailto = prefixButton("btnMailto", "mailto", "mailto:");
    quick->addStretch(1);
    url->addRow(QStringLiteral("Quick pick:"), quick);
    Notebook->addWidget(urlPage);

    auto* mailPage = new QWidget(Notebook);
    mailPage->setObjectName(QStringLiteral("E-mail"));
    auto* mail = new QFormLayout(mailPage);
    edTo = TagLineEdit(mailPage, "edTo");
    edSubject = TagLineEdit(mailPage, "edSubject");
    mail->addRow(QStringLiteral("T&o:"), edTo);
    mail->addRow(QStringLiteral("&Subject:"), edSubject);
    Notebook->addWidget(mailPage);

    auto* markPage = new QWidget(Notebook);
    markPage->setObjectName(QStringLiteral("Bookmark"));
    auto* mark = new QFormLayout(markPage);
    edName = TagLineEdit(markPage, "edName");
    mark->addRow(QStringLiteral("&Name:"), edName);
    rbBookmark = new QRadioButton(QStringLiteral("Create &Bookmark"), markPage);
    rbBookmark->setObjectName(QStringLiteral("rbBookmark"));
    rbLink = new QRadioButton(QStringLiteral("&Link to Bookmark"), markPage);
    rbLink->setObjectName(QStringLiteral("rbLink"));
    // Matches the CreateBookmark default; FormShow leaves the radio buttons alone for a new link
    // and so relies on this.
    rbLink->setChecked(true);
    mark->addRow(rbBookmark);
    mark->addRow(rbLink);
    Notebook->addWidget(markPage);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* opt = new QFormLayout(options);
    cbxTarget = TagEmptyCombo(options, "cbxTarget", TagTargets());
    opt->addRow(QStringLiteral("T&arget:"), cbxTarget);
    edTitle = TagLineEdit(options, "edTitle");
    opt->addRow(QStringLiteral("&Title:"), edTitle);
    main->addWidget(options);

    AddButtons(main);
    setMinimumWidth(420);

    // Connected only now, because adding the first tab already changes the current index, and
    // ShowPage needs the pages and fields to exist.
    connect(TabControl, &QTabBar::currentChanged, this, [this](int Index) { ShowPage(Index); });
    connect(rbBookmark, &QRadioButton::clicked, this, [this] { FocusLinkFieldEnd(edName); });
    connect(rbLink, &QRadioButton::clicked, this, [this] { FocusLinkFieldEnd(edName); });
    connect(edName, &QLineEdit::textEdited, this, [this] {
        if (edURL->text() == u"http://")
            edURL->clear();
    });
    connect(browse, &QToolButton::clicked, this, [this] {
        BrowseFile(edURL, QStringLiteral("Select File"), QStringLiteral("All Files|*.*"));
    });
}

void TLinkForm::ShowPage(int Index) {
    Notebook->setCurrentIndex(Index);
    switch (TLinkPage(Index)) {
    case TLinkPage::Url:
        FocusLinkFieldEnd(edURL);
        break;
    case TLinkPage::Email:
        FocusLinkFieldEnd(edTo);
        break;
    case TLinkPage::Bookmark:
        FocusLinkFieldEnd(edName);
        break;
    }
}

void TLinkForm::SetPrefix(const QString& Prefix) {
    edURL->setText(WithLinkPrefix(edURL->text(), Prefix));
    FocusLinkFieldEnd(edURL);
}

void TLinkForm::showEvent(QShowEvent* Event) {
    TTagForm::showEvent(Event);
    // The dialog gives its focus field a Tab focus as it shows, which selects the field's text;
    // the caret goes back after the text once that is done.
    QTimer::singleShot(0, this, [this] {
        // The pointer is null until FormShow has chosen a field.
        if (FFocusEnd)
            FocusLinkFieldEnd(FFocusEnd);
    });
}

void TLinkForm::FormShow() {
    TabControl->setCurrentIndex(0);
    Notebook->setCurrentIndex(0);
    // The choice for a new link; for an edited one the switch below picks again by page.
    FFocusEnd = edURL;
    if (!Editing()) {
        FocusLinkFieldEnd(edURL);
        return;
    }
    TLinkState s;
    ReadLinkAttributes(s, Data.sData);
    {
        // With its signal let through, the tab change would run ShowPage and move the focus before
        // the fields are filled. The stacked page is therefore switched by hand below.
        const QSignalBlocker block(TabControl);
        TabControl->setCurrentIndex(int(s.Page));
    }
    Notebook->setCurrentIndex(int(s.Page));
    edURL->setText(s.Url);
    edTo->setText(s.To);
    edSubject->setText(s.Subject);
    edName->setText(s.Name);
    (s.CreateBookmark ? rbBookmark : rbLink)->setChecked(true);
    cbxTarget->setEditText(s.Target);
    edTitle->setText(s.Title);
    switch (s.Page) {
    case TLinkPage::Url:
        FFocusEnd = edURL;
        break;
    case TLinkPage::Email:
        // An edited e-mail link starts in the subject, while switching to that tab by hand starts
        // in the address.
        FFocusEnd = edSubject;
        break;
    case TLinkPage::Bookmark:
        FFocusEnd = edName;
        break;
    }
    FocusLinkFieldEnd(FFocusEnd);
}

// Reads the fields of all three pages, whichever is showing. BuildLinkAnswer uses just those of
// State.Page plus target and title, so text left on another tab does not reach the tag.
TLinkState TLinkForm::State() const {
    TLinkState s;
    s.Page = TLinkPage(TabControl->currentIndex());
    s.Url = edURL->text();
    s.To = edTo->text();
    s.Subject = edSubject->text();
    s.Name = edName->text();
    s.CreateBookmark = rbBookmark->isChecked();
    s.Target = cbxTarget->currentText();
    s.Title = edTitle->text();
    return s;
}

bool TLinkForm::BuildAnswer() {
    TSetAppData out;
    BuildLinkAnswer(State(), Editing(), out);
    TakeAnswer(out);
    return true;
}

int ShowLinkDialog(const TGetAppData& Data, TSetAppData& Result) {
    return RunTagForm<TLinkForm>(Data, Result, tdrSurround, tdrEditTag);
}
