// The small controls: the image list chosen by screen resolution, the button that takes its
// picture from a list, the list view with taller rows and the link label.
#include "platform/qmbitbtn.h"
#include "platform/qmdpiimagelist.h"
#include "platform/qmlinklabel.h"
#include "platform/qmlistview.h"
#include "platform/userinterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An image list of one image of its own size and colour.
std::unique_ptr<TCustomImageList> ListOf(int Size, QColor Colour, QObject* Parent = nullptr) {
    auto list = std::make_unique<TCustomImageList>(Parent);
    list->SetSize(Size, Size);
    QPixmap pix(Size, Size);
    pix.fill(Colour);
    list->Add(pix);
    return list;
}

// Restores the screen's resolution after a case that set its own.
struct TPpi {
    explicit TPpi(int Ppi) { TQmDpiImageList::SetScreenPixelsPerInch(Ppi); }
    ~TPpi() { TQmDpiImageList::SetScreenPixelsPerInch(0); }
};

// Answers the next question box with Button; the answers given are counted.
struct TAnswer {
    QTimer Timer;
    int Asked = 0;
    explicit TAnswer(QMessageBox::StandardButton Button) {
        QObject::connect(&Timer, &QTimer::timeout, [this, Button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++Asked;
                box->button(Button)->click();
            }
        });
        Timer.start(5);
    }
};

} // namespace

// A control whose list property is typed as the special list: re-linking leaves it alone.
class TSpecialHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(TQmDpiImageList* Special READ Special WRITE SetSpecial)
public:
    using QObject::QObject;
    TQmDpiImageList* Special() const { return FSpecial; }
    void SetSpecial(TQmDpiImageList* Value) { FSpecial = Value; }
    TQmDpiImageList* FSpecial = nullptr;
};

TEST(QmDpiImageList, TheSetIsChosenByTheScreenResolution) {
    auto l100 = ListOf(16, Qt::red);
    auto l150 = ListOf(24, Qt::green);
    auto l200 = ListOf(32, Qt::blue);
    auto l300 = ListOf(48, Qt::black);
    const struct {
        int Ppi;
        bool Only100And200;
        TCustomImageList* Expected;
    } cases[] = {
        {96, false, l100.get()},  {120, false, l150.get()}, {144, false, l150.get()},
        {168, false, l200.get()}, {192, false, l300.get()}, {192, true, l200.get()},
        {120, true, l100.get()},
    };
    for (const auto& c : cases) {
        TPpi ppi(c.Ppi);
        TQmDpiImageList list;
        list.SetImages100(l100.get());
        list.SetImages200(l200.get());
        if (!c.Only100And200) {
            list.SetImages150(l150.get());
            list.SetImages300(l300.get());
        }
        EXPECT_EQ(list.Images(), c.Expected) << c.Ppi;
        EXPECT_EQ(list.Width(), c.Expected->Width()) << c.Ppi;
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Image(0).toImage(), c.Expected->Image(0).toImage()) << c.Ppi;
    }
}

TEST(QmDpiImageList, ChangesOfTheChosenSetAreTheListsOwn) {
    TPpi ppi(96);
    auto l100 = ListOf(16, Qt::red);
    auto l200 = ListOf(32, Qt::blue);
    TQmDpiImageList list;
    int changes = 0;
    list.OnChange = [&](QObject*) { ++changes; };
    EXPECT_EQ(list.Images(), nullptr);
    EXPECT_EQ(list.Height(), 16);
    EXPECT_EQ(list.Count(), 0);
    list.SetImages200(l200.get()); // not chosen at 96 dpi
    EXPECT_EQ(changes, 0);
    list.SetImages100(l100.get());
    EXPECT_EQ(changes, 1);
    l200->Add(QPixmap(32, 32));
    EXPECT_EQ(changes, 1);
    l100->Add(QPixmap(16, 16));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.Count(), 2);
    // The list itself is never its own set; a set that goes leaves none.
    list.SetImages100(&list);
    EXPECT_EQ(list.Images(), nullptr);
    list.SetImages100(l100.get());
    l100.reset();
    EXPECT_EQ(list.Images(), nullptr);
    EXPECT_EQ(list.Width(), 16);
}

TEST(QmDpiImageList, ControlsOfTheOwnerArePointedAtTheChosenSet) {
    TPpi ppi(192);
    QWidget form;
    auto l100 = ListOf(16, Qt::red, &form);
    auto l300 = ListOf(48, Qt::blue, &form);
    auto* list = new TQmDpiImageList(&form);
    list->SetImages100(l100.get());
    list->SetImages300(l300.get());
    auto* button = new TQmBitBtn(&form);
    button->SetImages(list);
    auto* special = new TSpecialHolder(&form);
    special->SetSpecial(list);
    EXPECT_EQ(button->Images(), list); // not before the event loop runs
    QApplication::processEvents();
    EXPECT_EQ(button->Images(), l300.get());
    EXPECT_EQ(special->Special(), list);
    l100.release(); // the form owns them
    l300.release();
}

TEST(QmBitBtn, ThePictureComesFromTheListOrTheGlyph) {
    auto images = ListOf(16, Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    images->Add(blue);
    QPixmap glyph(16, 16);
    glyph.fill(Qt::green);
    TQmBitBtn button;
    EXPECT_EQ(button.Version(), QStringLiteral("TQmBitBtn v1.0"));
    EXPECT_EQ(button.ImageIndex(), -1);
    EXPECT_EQ(button.DisabledIndex(), -1);
    const QSize size(16, 16);
    const auto shown = [&](QIcon::Mode Mode) {
        return button.icon().pixmap(size, Mode).toImage().pixelColor(8, 8);
    };
    button.SetGlyph(glyph);
    button.SetImages(images.get()); // index -1: the glyph stays
    EXPECT_EQ(shown(QIcon::Normal), QColor(Qt::green));
    button.SetImageIndex(0);
    EXPECT_EQ(shown(QIcon::Normal), QColor(Qt::red));
    // Disabled: greyed without an image of its own, that image as it is with one.
    button.setEnabled(false);
    EXPECT_NE(shown(QIcon::Disabled), QColor(Qt::red));
    button.SetDisabledIndex(1);
    EXPECT_EQ(shown(QIcon::Disabled), QColor(Qt::blue));
    // The list changing its images repaints the button with them.
    QPixmap black(16, 16);
    black.fill(Qt::black);
    images->Clear();
    images->Add(black);
    EXPECT_EQ(shown(QIcon::Normal), QColor(Qt::black));
}

TEST(QmListView, ItemHeightSetsTheRowsOfListAndReportView) {
    TQmListView view;
    view.resize(300, 200);
    view.setColumnCount(2);
    view.headerItem()->setText(0, QStringLiteral("Name"));
    view.headerItem()->setText(1, QStringLiteral("Size"));
    auto* item = new QTreeWidgetItem(&view, {QStringLiteral("one"), QStringLiteral("1 KB")});
    auto images = ListOf(8, Qt::red);
    view.SetSmallImages(images.get());
    item->setData(0, TQmListView::ImageIndexRole, 0);
    view.show();
    EXPECT_EQ(view.ItemHeight(), 19);
    view.SetItemHeight(30);
    const int iconRow = view.visualItemRect(item).height();
    EXPECT_NE(iconRow, 30); // no effect in icon view
    view.SetViewStyle(vsReport);
    EXPECT_EQ(view.visualItemRect(item).height(), 30);
    EXPECT_FALSE(view.isHeaderHidden());
    view.SetViewStyle(vsList);
    EXPECT_EQ(view.visualItemRect(item).height(), 30);
    view.SetViewStyle(vsReport);
    // The small image sits 3 pixels in and in the middle of the row's height.
    const QRect row = view.visualItemRect(item);
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(3 + 4, row.top() + 15), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(3 + 4, row.top() + 5), QColor(Qt::red));
    // A handler draws the rows itself.
    int drawn = 0;
    view.OnDrawItem = [&](QPainter*, QTreeWidgetItem* I, const QRect&, bool) {
        EXPECT_EQ(I, item);
        ++drawn;
    };
    view.viewport()->grab();
    EXPECT_EQ(drawn, 1);
}

TEST(QmLinkLabel, OnlyWebAndMailAddressesOpenWithoutAQuestion) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&](const QUrl& U) {
        opened << U;
        return true;
    });
    const auto restore = qScopeGuard([] { SetDesktopUrlOpener({}); });
    TQmLinkLabel label;
    EXPECT_EQ(label.Version(), QStringLiteral("TQmLinkLabel v1.0"));
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    int clicks = 0;
    label.OnClick = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &label);
        ++clicks;
    };
    label.Click(); // no address: only the event
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(opened.isEmpty());

    const struct {
        const char* Address;
        QMessageBox::StandardButton Answer;
        bool Asked;
        bool Opened;
    } cases[] = {
        {"https://example.org/docs", QMessageBox::No, false, true},
        {"mailto:someone@example.org", QMessageBox::No, false, true},
        {"www.example.org", QMessageBox::No, false, true},
        {"file:///usr/bin/xterm", QMessageBox::No, true, false},
        {"/usr/bin/xterm", QMessageBox::No, true, false},
        {"smb://server/share", QMessageBox::Yes, true, true},
    };
    for (const auto& c : cases) {
        opened.clear();
        TAnswer answer(c.Answer);
        label.SetAddress(QString::fromLatin1(c.Address));
        label.Click();
        EXPECT_EQ(answer.Asked > 0, c.Asked) << c.Address;
        EXPECT_EQ(opened.size(), c.Opened ? 1 : 0) << c.Address;
    }
    EXPECT_EQ(clicks, 7);
}

#include "qmcontrols_test.moc"
