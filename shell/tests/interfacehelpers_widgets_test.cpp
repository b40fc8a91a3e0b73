// The widget side of the interface helpers: list views, form placement, file dialogs, edit
// colours and the preview rulers.
#include "shell/interfacehelpers.h"

#include "platform/qmlistview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QStringList Captions(const QTreeWidget& View) {
    QStringList captions;
    for (int i = 0; i < View.topLevelItemCount(); ++i)
        captions.append(View.topLevelItem(i)->text(0));
    return captions;
}

// The count comes from the item, not from the view, so sub-items beyond the view's columns show up
// too: the item "3" below gives six texts in a view of four columns.
QStringList Columns(const QTreeWidgetItem* Item) {
    QStringList columns;
    for (int i = 0; i < Item->columnCount(); ++i)
        columns.append(Item->text(i));
    return columns;
}

TEST(ListViews, LoadAndSaveRoundTrip) {
    // Two columns: the whole value is the one sub-item; escaping keeps "=" and line breaks.
    TQmListView rules;
    rules.setColumnCount(2);
    // Name and value of the first line are escaped apart and then joined, so the bare "=" between
    // them is the one that splits the line, although the name holds an "=" itself.
    const QStringList stored = {
        EscapeSettingString(QStringLiteral("a=b")) + "=" + EscapeSettingString("x\r\ny"),
        QStringLiteral("teh=the"),
        QStringLiteral("teh=a second rule of the same name"),
    };
    LoadListView(&rules, stored, 3, true);
    ASSERT_EQ(rules.topLevelItemCount(), 3);
    EXPECT_EQ(Columns(rules.topLevelItem(0)), QStringList({"a=b", "x\r\ny"}));
    EXPECT_EQ(rules.topLevelItem(0)->data(0, TQmListView::ImageIndexRole).toInt(), 3);
    // Each line brings its own value, also where names repeat.
    EXPECT_EQ(rules.topLevelItem(2)->text(1), QStringLiteral("a second rule of the same name"));
    // The stale entry must be gone afterwards: saving replaces the list it is given and does not
    // append to it.
    QStringList saved = {"stale"};
    SaveListView(&rules, saved, true);
    EXPECT_EQ(saved, stored);

    // Three columns or more: the value is the comma text of all sub-items.
    TQmListView tools;
    tools.setColumnCount(4);
    // The second line ends in a comma, so its last sub-item is empty. The save below writes it as
    // "" and the line still has three values when it is read again.
    const QStringList toolLines = {"1=\"Command Prompt\",xterm,\"-e sh\"", "2=Edit,gedit,"};
    LoadListView(&tools, toolLines, -1, false);
    EXPECT_EQ(Columns(tools.topLevelItem(0)),
              QStringList({"1", "Command Prompt", "xterm", "-e sh"}));
    SaveListView(&tools, saved, false);
    EXPECT_EQ(saved, QStringList({"1=\"Command Prompt\",xterm,\"-e sh\"", "2=Edit,gedit,\"\""}));
    // Items count from zero: cutting "2=" off leaves Edit as 0, gedit as 1 and the empty text as
    // 2.
    EXPECT_EQ(GetCommaTextItem(saved[1].mid(2), 2), QString());

    // Setting an item replaces all of its sub-items; lines become sub-items too.
    SetListViewItem(tools.topLevelItem(0), QStringLiteral("9"), QStringLiteral("only\nthese"),
                    false);
    SaveListView(&tools, saved, false);
    // Two lines fill two of the three sub-items and the third is saved as "". Had the old "-e sh"
    // been left in its column, it would stand here.
    EXPECT_EQ(saved[0], QStringLiteral("9=only,these,\"\""));
    // With true the value is split at its commas, with false, as above, at its line breaks. The
    // five parts go past the view's four columns and none may be lost, in the item or in the saved
    // line.
    QTreeWidgetItem* added =
        AddListViewItem(&tools, QStringLiteral("3"), QStringLiteral("a,b,c,d,e"), true, 1);
    EXPECT_EQ(Columns(added), QStringList({"3", "a", "b", "c", "d", "e"}));
    SaveListView(&tools, saved, false);
    EXPECT_EQ(saved[2], QStringLiteral("3=a,b,c,d,e"));
}

TEST(ListViews, DeleteAndMoveAtTheEnds) {
    TQmListView view;
    view.setColumnCount(2);
    const auto fill = [&](const QStringList& Captions) {
        view.clear();
        for (const QString& caption : Captions)
            AddListViewItem(&view, caption, caption + QStringLiteral(" value"), false, 0);
    };
    // Selected is the row that is selected afterwards. A move takes the selection along: "up" from
    // row 2 gives a|c|b with row 1 selected. After a delete the row number stays, so the next item
    // takes over, but deleting row 2 leaves two items and the selection falls back to row 1.
    const struct {
        const char* Action;
        int Current;
        const char* After;
        int Selected;
    } cases[] = {
        {"up", 0, "a|b|c", 0},   {"down", 2, "a|b|c", 2}, {"up", 2, "a|c|b", 1},
        {"down", 0, "b|a|c", 1}, {"up", 1, "b|a|c", 0},   {"down", 1, "a|c|b", 2},
        {"delete", 1, "a|c", 1}, {"delete", 2, "a|b", 1}, {"delete", 0, "b|c", 0},
    };
    for (const auto& c : cases) {
        fill({"a", "b", "c"});
        view.setCurrentItem(view.topLevelItem(c.Current));
        // Taken before the action, so that the comparison below shows the same item object in its
        // new row and not a copy of it. After a delete it is not looked at.
        QTreeWidgetItem* moved = view.currentItem();
        const QString action = QString::fromUtf8(c.Action);
        if (action == u"up")
            MoveListItemUp(&view);
        else if (action == u"down")
            MoveListItemDown(&view);
        else
            DeleteSelectedListItem(&view);
        EXPECT_EQ(Captions(view).join(QLatin1Char('|')), QString::fromUtf8(c.After))
            << c.Action << " " << c.Current;
        QTreeWidgetItem* selected = view.topLevelItem(c.Selected);
        EXPECT_TRUE(selected->isSelected()) << c.Action << " " << c.Current;
        // The row selected before must have let go; a second selected row would mean that the old
        // selection was left standing.
        EXPECT_EQ(view.selectedItems().size(), 1);
        if (action != u"delete") {
            // The item moved with all of its columns and stays the current one.
            EXPECT_EQ(view.currentItem(), moved);
            EXPECT_EQ(moved->text(1), moved->text(0) + QStringLiteral(" value"));
        }
    }
    fill({"only"});
    view.setCurrentItem(view.topLevelItem(0));
    DeleteSelectedListItem(&view);
    EXPECT_EQ(view.topLevelItemCount(), 0);
    DeleteSelectedListItem(&view); // nothing selected: nothing happens
    MoveListItemUp(&view);
    MoveListItemDown(&view);
}

TEST(FormPlacement, KeepsFormsOnAMonitor) {
    // The cases are computed from the real screen, so they hold for whatever size it has. As
    // right() is the last column on the screen, right() - 20 leaves 21 columns of the form in
    // view.
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    // The stored values are left, top, width, height, maximised and valid, in this order. Centring
    // halves the space left over: on a screen of 800 by 600 at 0,0 a form of 300 by 200 goes to
    // 250,200.
    const struct {
        TFormPlacement Stored;
        QRect Expected;
    } cases[] = {
        // On the monitor: applied as it is.
        {{40, 30, 300, 200, false, true}, QRect(40, 30, 300, 200)},
        // Partly on it: still reachable, left alone.
        {{desk.right() - 20, 10, 300, 200, false, true}, QRect(desk.right() - 20, 10, 300, 200)},
        // On a monitor that is gone: centred on the primary one.
        {{desk.right() + 500, desk.bottom() + 500, 300, 200, false, true},
         QRect(desk.x() + (desk.width() - 300) / 2, desk.y() + (desk.height() - 200) / 2, 300,
               200)},
        {{-5000, -5000, 300, 200, false, true},
         QRect(desk.x() + (desk.width() - 300) / 2, desk.y() + (desk.height() - 200) / 2, 300,
               200)},
        // Sizes too small to grab keep the form's own size.
        {{50, 60, 50, 40, false, true}, QRect(50, 60, 222, 111)},
    };
    for (const auto& c : cases) {
        QWidget form;
        // The size of 222 by 111 is the one the last case expects back: its stored 50 by 40 is
        // refused while its position 50,60 is still taken.
        form.setGeometry(10, 10, 222, 111);
        SetFormPlacement(c.Stored, &form);
        EXPECT_EQ(form.geometry(), c.Expected) << c.Stored.Left << "," << c.Stored.Top;
        TFormPlacement read;
        // Reading back gives what the form really has, so a placement that was moved or resized on
        // applying is stored in its corrected form the next time.
        GetFormPlacement(&form, read);
        EXPECT_TRUE(read.Valid);
        EXPECT_EQ(QRect(read.Left, read.Top, read.Width, read.Height), c.Expected);
    }
    // An invalid placement changes nothing.
    QWidget form;
    form.setGeometry(10, 10, 222, 111);
    // Valid has to be looked at before anything else: the maximised flag is set here as well and
    // must have no effect.
    SetFormPlacement(TFormPlacement{500, 500, 300, 300, true, false}, &form);
    EXPECT_EQ(form.geometry(), QRect(10, 10, 222, 111));
    EXPECT_FALSE(form.isMaximized());
    // A tiny form keeps its position only.
    form.setGeometry(10, 10, 40, 30);
    // The 40 by 30 is recorded as 0 by 0, so a form that was caught this small does not hand the
    // size on to its next start.
    TFormPlacement tiny;
    GetFormPlacement(&form, tiny);
    EXPECT_EQ(tiny.Width, 0);
    EXPECT_EQ(tiny.Height, 0);
    EXPECT_EQ(tiny.Left, 10);
    // Filled with values and marked valid beforehand, so that a call which simply returned for the
    // null form would be noticed: Valid has to be cleared.
    TFormPlacement none{1, 2, 3, 4, true, true};
    GetFormPlacement(nullptr, none);
    EXPECT_FALSE(none.Valid);
}

TEST(FormPlacement, MaximisedFormsKeepTheirNormalRectangle) {
    QWidget form;
    SetFormPlacement(TFormPlacement{60, 70, 320, 240, true, true}, &form);
    form.show();
    EXPECT_TRUE(form.isMaximized());
    TFormPlacement read;
    // While the form is maximised its geometry is that of the screen. The placement must carry the
    // normal rectangle instead, or the form would have no smaller size to go back to in a later
    // run.
    GetFormPlacement(&form, read);
    EXPECT_TRUE(read.Maximized);
    EXPECT_EQ(QRect(read.Left, read.Top, read.Width, read.Height), QRect(60, 70, 320, 240));
    SetFormPlacement(TFormPlacement{60, 70, 320, 240, false, true}, &form);
    EXPECT_FALSE(form.isMaximized());
}

TEST(Controls, EditColourAndPanelChildren) {
    QWidget panel;
    auto* edit = new QLineEdit(&panel);
    auto* button = new QPushButton(&panel);
    auto* inner = new QWidget(&panel);
    auto* grandChild = new QPushButton(inner);
    EnablePanelControls(&panel, false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(panel.isEnabled());
    // Only direct children are set; theirs follow them as Qt's children do.
    EXPECT_FALSE(grandChild->testAttribute(Qt::WA_ForceDisabled));
    // Qt sets WA_ForceDisabled on a widget that was disabled by its own setEnabled(false). This
    // button is disabled through its parent alone, so enabling the parent is enough to bring it
    // back.
    EXPECT_FALSE(grandChild->isEnabled());
    UpdateEditColor(edit);
    // Taken from the application and not from the edit, whose own palette UpdateEditColor has
    // changed by now.
    const QPalette standard = QApplication::palette(edit);
    EXPECT_EQ(edit->palette().color(QPalette::Base), standard.color(QPalette::Button));
    EnablePanelControls(&panel, true);
    // The colour is chosen from the enabled state at the time of the call, so the call has to come
    // after the change of state.
    UpdateEditColor(edit);
    EXPECT_EQ(edit->palette().color(QPalette::Base), standard.color(QPalette::Base));
    EXPECT_TRUE(grandChild->isEnabled());
}

TEST(FileDialogs, FilterPairsBecomeNameFilters) {
    // A filter is a row of name and pattern pairs. A last name without patterns is dropped, blanks
    // around patterns go, and patterns already in the name's brackets are replaced and not
    // doubled: "All files (*.*)|*.*" becomes "All files (*)".
    const struct {
        const char* Filter;
        const char* Items;
    } cases[] = {
        {"PHP files|*.php;*.inc|All files|*|", "PHP files (*.php *.inc)|All files (*)"},
        {"PHP files|*.php|Unpaired", "PHP files (*.php)"},
        {"", ""},
        {"Only a name", ""},
        {"Web| *.html ; *.htm", "Web (*.html *.htm)"},
        {"All files (*.*)|*.*|PHP (*.php)|*.php", "All files (*)|PHP (*.php)"},
    };
    for (const auto& c : cases) {
        // New items go behind those already there. If the list were cleared first, mid(1) would
        // cut off the first new item and the comparison would fail.
        QStringList items = {"kept"};
        FillFileTypeItems(items, QString::fromUtf8(c.Filter));
        EXPECT_EQ(items.mid(1).join(QLatin1Char('|')), QString::fromUtf8(c.Items)) << c.Filter;
    }
}

TEST(FileDialogs, PanelJoinsTheDialogAndGoesBack) {
    QWidget mainWindow;
    auto* panel = new QWidget(&mainWindow);
    panel->resize(200, 30);
    panel->hide();
    QFileDialog dialog(nullptr, QStringLiteral("Open"), QDir::tempPath());
    // The panel goes into the dialog's Qt layout, which the platform's native dialog does not
    // have.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(600, 400);
    for (int round = 0; round < 2; ++round) {
        EmbedPanelInFileDialog(&dialog, panel);
        EXPECT_TRUE(dialog.isAncestorOf(panel));
        EXPECT_FALSE(panel->isHidden());
        // The 400 of the dialog, 30 for the panel and 5 more.
        EXPECT_EQ(dialog.height(), 435);
        // Below the dialog's own controls, in a row of its own.
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        // It is the panel's parent that sits in the grid, a widget around the panel, so the panel
        // itself would not be found there.
        grid->getItemPosition(grid->indexOf(panel->parentWidget()), &row, &column, &rowSpan,
                              &columnSpan);
        EXPECT_EQ(row, grid->rowCount() - 1);
        EXPECT_EQ(columnSpan, grid->columnCount());
        ReleaseFileDialogPanel(panel, &mainWindow);
        EXPECT_EQ(panel->parentWidget(), &mainWindow);
        EXPECT_TRUE(panel->isHidden());
        // Used again and again, the dialog does not grow.
        EXPECT_EQ(dialog.height(), 400);
        // Carries out what deleteLater() has put off. That normally waits for an event loop, which
        // this test does not run, so leftovers of this round would still be there in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

namespace {

// A paint box that draws one of the rulers, as the previews' boxes do.
class TRulerBox : public QWidget {
public:
    explicit TRulerBox(bool Vertical) : FVertical(Vertical) {}

protected:
    // A painter may draw on a widget only during its paint event, so the rulers are called from
    // here; grab() brings the event about.
    void paintEvent(QPaintEvent*) override {
        if (FVertical)
            PaintVerticalRuler(this);
        else
            PaintHorizontalRuler(this);
    }

private:
    bool FVertical;
};

// The rows (columns) of one tick line that are drawn, counted from the ruler's outer edge.
int TickLengthAt(const QImage& Image, int Line, bool Vertical, QRgb Ink) {
    // The count ends at the first pixel of another colour, so a line that does not touch the edge
    // counts as 0. The edge is the right one for a vertical ruler and the bottom for a horizontal
    // one: with a height of 20, step 1 reads row 19.
    int length = 0;
    const int extent = Vertical ? Image.width() : Image.height();
    for (int i = 1; i <= extent; ++i) {
        const QRgb pixel =
            Vertical ? Image.pixel(Image.width() - i, Line) : Image.pixel(Line, Image.height() - i);
        if (pixel != Ink)
            break;
        ++length;
    }
    return length;
}

TEST(Rulers, TicksEveryFivePixelsLongerAtTwentyFiveAndFifty) {
    for (const bool vertical : {false, true}) {
        TRulerBox box(vertical);
        box.resize(vertical ? QSize(20, 260) : QSize(300, 20));
        const int dpi = box.logicalDpiX();
        ASSERT_EQ(dpi, 96) << "the offscreen screen is expected at 96 dpi";
        // In this format each pixel is opaque, as are the values of QColor::rgb(), so the two can
        // be compared directly.
        const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!qEnvironmentVariableIsEmpty("CORVEL_SAVE_PICTURES"))
            image.save(QDir::temp().filePath(vertical ? "ruler-v.png" : "ruler-h.png"));
        const QRgb ink = box.palette().color(QPalette::Text).rgb();
        const QRgb paper = box.palette().color(QPalette::Base).rgb();
        // The horizontal ruler begins after the corner square, as wide as the box is high.
        const int start = vertical ? 0 : box.height();
        for (int d = 0; d <= 100; d += 5) {
            // 50 is a multiple of 25 as well, so it has to be tested first. 50 gives 10 pixels, 75
            // gives 5 and 80 gives 3.
            const int expected = d % 50 == 0 ? 10 : d % 25 == 0 ? 5 : 3;
            // The tick for d lies on line start + d + 1: in the horizontal ruler, 20 high, the one
            // for 50 is column 71. Line d + 3 lies between that tick and the next, which is on d +
            // 6.
            EXPECT_EQ(TickLengthAt(image, start + d + 1, vertical, ink), expected)
                << (vertical ? "vertical " : "horizontal ") << d;
            // Between the ticks there is paper at the edge.
            EXPECT_EQ(TickLengthAt(image, start + d + 3, vertical, ink), 0) << d;
        }
        if (!vertical) {
            EXPECT_EQ(image.pixel(2, box.height() - 1), paper); // the corner holds no tick
            // "50" is written to the right of its tick, above the short ticks.
            bool written = false;
            // Columns 75 to 89 and rows 0 to 9: right of the long tick in column 71 and above the
            // short ones, which reach up to row 15 at most. What is not paper here is writing.
            for (int x = start + 55; x < start + 70; ++x) {
                for (int y = 0; y < box.height() - 10; ++y)
                    written = written || image.pixel(x, y) != paper;
            }
            EXPECT_TRUE(written);
        }
    }
}

TEST(Rulers, RotatedTextReadsUpwardsFromItsPoint) {
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // Font and transform are compared afterwards, as the caller goes on drawing with the same
    // painter and must not find it turned.
    const QFont before = painter.font();
    DrawRotatedText(painter, 20, 70, QStringLiteral("WWWW"));
    EXPECT_EQ(painter.font(), before);
    EXPECT_EQ(painter.transform(), QTransform());
    painter.end();
    // Grows from an empty rectangle to the box around all dark pixels. If nothing were drawn it
    // would stay empty, and the height could not be greater than the width.
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                inked |= QRect(x, y, 1, 1);
        }
    }
    // Taller than wide, right of X and above Y.
    EXPECT_GT(inked.height(), inked.width());
    EXPECT_GE(inked.left(), 20);
    EXPECT_LE(inked.bottom(), 70);
}

} // namespace
