#pragma once
// The Hyperlink dialog: an "a" element of one of three kinds (a link to an address, an e-mail
// link, or a bookmark: a fragment target or a link to one) wrapped around the selection, or the
// attributes of the link at the caret edited.
#include "authoring/tagform.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTabBar;

// The dialog's pages, in tab order.
enum class TLinkPage { Url = 0, Email = 1, Bookmark = 2 };

struct TLinkState {
    TLinkPage Page = TLinkPage::Url;
    QString Url;
    QString To;
    QString Subject;
    QString Name;
    bool CreateBookmark = false; // else a link to the bookmark
    QString Target;
    QString Title;
};

// Reads an edited link's attribute list: the page chosen by its first href ("#..." a bookmark,
// "mailto:..." an e-mail; no href at all a bookmark), then every attribute into its field. The
// e-mail address and subject are taken apart as written: nothing is decoded.
void ReadLinkAttributes(TLinkState& State, const QString& List);
// Inserting: TextBuffA the start tag, TextBuffB "</a>". Editing: TextBuffA the attributes to
// set, TextBuffB those to remove.
void BuildLinkAnswer(const TLinkState& State, bool Editing, TSetAppData& Out);
// Url with any of the known scheme prefixes taken off its start and Prefix put in front.
QString WithLinkPrefix(const QString& Url, const QString& Prefix);

// The dialog: a tab per kind of link over its page, the target and title below for all three.
class TLinkForm : public TTagForm {
    Q_OBJECT
public:
    explicit TLinkForm(QWidget* Parent = nullptr);

    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("a"); }

    TLinkState State() const;

    QTabBar* TabControl = nullptr;
    QStackedWidget* Notebook = nullptr;
    QLineEdit* edURL = nullptr;
    QAbstractButton* btnBrowse = nullptr;
    QAbstractButton* btnHttp = nullptr;
    QAbstractButton* btnHttps = nullptr;
    QAbstractButton* btnFtp = nullptr;
    QAbstractButton* btnMailto = nullptr;
    QLineEdit* edTo = nullptr;
    QLineEdit* edSubject = nullptr;
    QLineEdit* edName = nullptr;
    QRadioButton* rbBookmark = nullptr;
    QRadioButton* rbLink = nullptr;
    QComboBox* cbxTarget = nullptr;
    QLineEdit* edTitle = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowPage(int Index);
    void SetPrefix(const QString& Prefix);

    // The field FormShow puts the caret at the end of.
    QLineEdit* FFocusEnd = nullptr;
};
