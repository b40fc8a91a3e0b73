/*
 * Tests the desktop helpers: retries, the clipboard, drag starts, window placements, key texts,
 * image files and the browser scan. Many tests run a table of cases through one loop. Those that
 * replace process-wide state, such as the placement store factory, the registry file name, the XDG
 * variables or the default locale, put it back, since later tests run in the same process. Files
 * come from the fixture folder or are made in a temporary one.
 */
#include "foundation/registryapi.h"
#include "platform/desktopprocs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QLocale>
#include <QMap>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Absolute: links made to fixtures and the XDG folder variables need absolute paths.
QString Fixture(const QString& name) {
    return QDir(QStringLiteral(CORVEL_TEST_DATA)).absoluteFilePath(name);
}

// Placements kept in memory, one map of values per key.
class TMemoryPlacementStore : public TWindowPlacementStore {
public:
    // The map belongs to the test and outlives the store: the factory makes a new store per call,
    // so only the map carries values from a save to a later load.
    explicit TMemoryPlacementStore(QMap<QString, QMap<QString, int>>& keys) : FKeys(keys) {}
    bool OpenKey(const QString& key, bool canCreate) override {
        if (!FKeys.contains(key) && !canCreate)
            return false;
        FKey = key;
        // The subscript inserts an empty map for a new key, so the key exists before its first
        // value is written.
        FKeys[key];
        return true;
    }
    bool ValueExists(const QString& name) override { return FKeys[FKey].contains(name); }
    // A missing name reads as 0, so only ValueExists can tell it from a stored 0.
    int ReadInteger(const QString& name) override { return FKeys[FKey].value(name); }
    bool ReadBool(const QString& name) override { return FKeys[FKey].value(name) != 0; }
    void WriteInteger(const QString& name, int value) override { FKeys[FKey][name] = value; }
    void WriteBool(const QString& name, bool value) override { FKeys[FKey][name] = value; }

private:
    QMap<QString, QMap<QString, int>>& FKeys;
    QString FKey;
};

} // namespace

TEST(Desktop, RetryProc) {
    struct Case {
        int FailFirst; // calls that throw before one succeeds
        int Count;
        bool RaiseLast;
        int Calls;
        bool Raised;
    };
    // With five failures and three attempts RaiseLast decides whether the last exception comes out
    // or is swallowed. A count of 0 makes no call at all and raises nothing.
    const Case cases[] = {
        {0, 3, true, 1, false}, {1, 3, true, 2, false}, {5, 3, false, 3, false},
        {5, 3, true, 3, true},  {5, 0, true, 0, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        bool raised = false;
        QElapsedTimer t;
        t.start();
        try {
            RetryProc(
                [&] {
                    // Failing calls are counted too: with FailFirst 1 the first call sees 0 and
                    // throws, the second sees 1 and succeeds, which leaves calls at 2.
                    if (calls++ < c.FailFirst)
                        throw std::runtime_error("busy");
                },
                c.Count, 20, c.RaiseLast);
        } catch (const std::runtime_error&) {
            raised = true;
        }
        EXPECT_EQ(calls, c.Calls);
        // Three calls have two pauses, so at least 2 * 20 - 2 = 38 ms must pass; the 2 ms allow
        // for timer rounding. qMax keeps the case without calls from counting a negative pause.
        EXPECT_EQ(raised, c.Raised);
        // Pauses come between attempts only.
        EXPECT_GE(t.elapsed(), 20 * qMax(0, c.Calls - 1) - 2);
    }
    // Anything that is not an ordinary error passes at once.
    int calls = 0;
    // The comma counts the call before it throws. An int is not a std::exception, so it comes out
    // on the first of three attempts even though RaiseLast is false.
    EXPECT_THROW(RetryProc([&] { ++calls, throw 42; }, 3, 0, false), int);
    EXPECT_EQ(calls, 1);
}

TEST(Desktop, ClipboardTextReplacesEveryEarlierFormat) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto rich = new QMimeData;
    rich->setText("old plain");
    rich->setHtml("<b>old rich</b>");
    rich->setData("text/rtf", "{\\rtf1 old}");
    // The clipboard takes ownership of the data, so rich is not deleted here.
    clipboard->setMimeData(rich);

    SetClipboardTextRetry("new text");
    const QMimeData* now = clipboard->mimeData();
    ASSERT_NE(now, nullptr);
    // The whole format list is compared: a leftover HTML or RTF entry would let another program
    // paste the old text.
    EXPECT_EQ(now->formats(), QStringList{"text/plain"});
    EXPECT_EQ(GetClipboardTextRetry(), "new text");

    clipboard->setMimeData(new QMimeData);
    EXPECT_EQ(GetClipboardTextRetry(), "");
}

TEST(Desktop, DragsStartOnTheThirdMoveWithSomethingToDrag) {
    QListWidget list;
    list.addItems({"one", "two"});
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"node"}));
    tree.resize(200, 200);
    // Shown before positions are taken, so that the node is laid out and its rectangle is a real
    // place in the view.
    tree.show();
    QWidget plain;
    const QPoint onNode = tree.visualItemRect(tree.topLevelItem(0)).center();
    const QPoint belowNodes(10, 190);

    // Nothing selected in the list: the third move finds nothing and the count starts again.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(BeginDragIfSelected(&list, Qt::LeftButton, {}));
    list.setCurrentRow(1);
    EXPECT_FALSE(BeginDragIfSelected(&list, Qt::LeftButton, {}));
    EXPECT_FALSE(BeginDragIfSelected(&list, Qt::NoButton, {}));
    EXPECT_FALSE(BeginDragIfSelected(&list, Qt::RightButton, {})); // counted, no left button
    EXPECT_TRUE(BeginDragIfSelected(&list, Qt::LeftButton, {}));
    // The drag that just started has used up the count, so these two moves start nothing.
    EXPECT_FALSE(BeginDragIfSelected(&list, Qt::LeftButton, {}));
    EXPECT_FALSE(BeginDragIfSelected(&list, Qt::LeftButton, {}));

    // The tree is judged by the node under the point, not by a selection. Of the three moves over
    // the node that follow, only the last starts a drag.
    EXPECT_FALSE(BeginDragIfSelected(&tree, Qt::LeftButton, belowNodes)); // no node there
    EXPECT_FALSE(BeginDragIfSelected(&tree, Qt::LeftButton, onNode));
    EXPECT_FALSE(BeginDragIfSelected(&tree, Qt::LeftButton, onNode));
    EXPECT_TRUE(BeginDragIfSelected(&tree, Qt::LeftButton, onNode));

    // Three moves are needed here: a shorter run would return false for a list or tree as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(BeginDragIfSelected(&plain, Qt::LeftButton, {}));
}

TEST(Desktop, WindowPlacementRoundTripsAndStaysOnTheDesktop) {
    QMap<QString, QMap<QString, int>> keys;
    SetWindowPlacementStoreFactory(
        [&keys] { return std::make_unique<TMemoryPlacementStore>(keys); });

    QWidget saved;
    saved.setGeometry(100, 120, 300, 200);
    SaveWindowPlacement(&saved, "Tools\\Preview");
    const QMap<QString, int> values = keys.value("Tools\\Preview");
    EXPECT_EQ(values.value("Top"), 120);
    EXPECT_EQ(values.value("Left"), 100);
    EXPECT_EQ(values.value("Width"), 300);
    EXPECT_EQ(values.value("Height"), 200);
    // The fallback -1 tells a value that was never written from a stored 0.
    EXPECT_EQ(values.value("Maximized", -1), 0);

    QWidget restored;
    EXPECT_TRUE(LoadWindowPlacement(&restored, "Tools\\Preview"));
    EXPECT_EQ(restored.geometry(), QRect(100, 120, 300, 200));
    EXPECT_FALSE(LoadWindowPlacement(&restored, "Tools\\Missing"));

    // Saved on a bigger desktop, or on a monitor left of this one.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    keys["Far"] = {{"Top", desk.bottom() + 100},
                   {"Left", desk.right() + 100},
                   {"Width", 300},
                   {"Height", 200},
                   {"Maximized", 1}};
    // Only Left is off the desktop here, and the size is unusable. The window is expected to keep
    // its own 300 by 200 and the stored Top of 50, while Left moves to 20 pixels inside the
    // desktop's edge. In "Far" both coordinates are out, so both move.
    keys["Gone"] = {{"Top", 50}, {"Left", desk.left() - 2000}, {"Width", 0}, {"Height", -5}};
    QWidget far;
    ASSERT_TRUE(LoadWindowPlacement(&far, "Far"));
    EXPECT_EQ(far.geometry().topLeft(), desk.topLeft() + QPoint(20, 20));
    EXPECT_TRUE(far.windowState() & Qt::WindowMaximized);
    QWidget gone;
    gone.resize(300, 200);
    ASSERT_TRUE(LoadWindowPlacement(&gone, "Gone"));
    EXPECT_EQ(gone.geometry(), QRect(desk.left() + 20, 50, 300, 200));

    // The factory refers to the local map keys, so it must be removed before the test returns. The
    // placement lived in that map, so the same key is no longer found.
    SetWindowPlacementStoreFactory({});
    EXPECT_FALSE(LoadWindowPlacement(&restored, "Tools\\Preview"));
}

// Nothing installed: the placement goes to the settings store and comes back from it.
TEST(Desktop, WindowPlacementIsKeptInTheSettingsStoreByDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RegistryFileName = dir.filePath("registry.dat");
    // The guard also runs when an ASSERT leaves the test early, so the global name never stays
    // pointed at the deleted folder.
    const auto reset = qScopeGuard([] { RegistryFileName.clear(); });
    SetWindowPlacementStoreFactory({});

    QWidget restored;
    // Fails before anything is saved, which shows that the later load finds what
    // SaveWindowPlacement wrote.
    EXPECT_FALSE(LoadWindowPlacement(&restored, "Tools\\Preview"));
    QWidget saved;
    saved.setGeometry(100, 120, 300, 200);
    SaveWindowPlacement(&saved, "Tools\\Preview");
    // Read straight after the save: the values must have reached the file by the time the call
    // returns.
    QFile file(RegistryFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\\Tools\\Preview]")) << text.constData();
    EXPECT_TRUE(text.contains("Width=300")) << text.constData();
    ASSERT_TRUE(LoadWindowPlacement(&restored, "Tools\\Preview"));
    EXPECT_EQ(restored.geometry(), QRect(100, 120, 300, 200));
    EXPECT_FALSE(restored.windowState() & Qt::WindowMaximized);
}

TEST(Desktop, KeyTextsFollowTheUsLayout) {
    struct Case {
        char16_t Ch;
        quint16 Key;
        bool Shift;
    };
    // The two characters of a key share its code and differ in Shift alone: '7' and '&' both give
    // '7'. The euro sign, which the US layout lacks, gives 255.
    const Case cases[] = {{'a', 'A', false},   {'A', 'A', true},    {'7', '7', false},
                          {'&', '7', true},    {';', 0xBA, false},  {':', 0xBA, true},
                          {'"', 0xDE, true},   {' ', 0x20, false},  {'\r', 0x0D, false},
                          {'\t', 0x09, false}, {0x20AC, 255, false}};
    for (const Case& c : cases) {
        // All three start as true, so the expectations below hold only if the function clears them
        // itself.
        bool shift = true, ctrl = true, alt = true;
        EXPECT_EQ(CharToVirtualKey(QChar(c.Ch), shift, ctrl, alt), c.Key) << int(c.Ch);
        EXPECT_EQ(shift, c.Shift) << int(c.Ch);
        EXPECT_FALSE(ctrl);
        EXPECT_FALSE(alt);
    }
    // Without modifiers held, every character typed without Shift comes back from its key.
    for (char16_t ch = 0x20; ch < 0x7F; ++ch) {
        bool shift, ctrl, alt;
        const quint16 key = CharToVirtualKey(QChar(ch), shift, ctrl, alt);
        // VirtualKeyToText is given no Shift state, so shifted characters are left out: 'a' comes
        // back from key 'A', but 'A' itself would come back as 'a'.
        if (!shift) {
            EXPECT_EQ(VirtualKeyToText(key), QString(QChar(ch))) << int(ch);
        }
    }
    EXPECT_EQ(VirtualKeyToText(0x70), ""); // F1 types nothing
    EXPECT_FALSE(IsShiftDown());
}

TEST(Desktop, ImageSizesComeFromTheHeaders) {
    struct Case {
        const char* File;
        bool Read;
        int Width;
        int Height;
    };
    // The variants store their size differently: baseline and progressive JPEG, BMP rows in either
    // order, and three kinds of WebP. A top-down BMP has a negative height in its header, which
    // must come back as 3. Widths of 260 and 300 do not fit one byte; the low byte alone would
    // give 4 and 44.
    const Case cases[] = {
        {"gif7x5.gif", true, 7, 5},
        {"png9x4.png", true, 9, 4},
        {"baseline11x6.jpg", true, 11, 6},
        {"progressive13x7.jpg", true, 13, 7},
        {"bottomup6x3.bmp", true, 6, 3},
        {"topdown6x3.bmp", true, 6, 3},
        {"lossy260x10.webp", true, 260, 10},
        {"lossless300x129.webp", true, 300, 129},
        {"extended19x10.webp", true, 19, 10},
        {"gif-named.png", false, -1, -1}, // the content is not what the name says
        {"missing.png", false, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 0 shows that a failed read writes -1 itself.
        int w = 0, h = 0;
        EXPECT_EQ(GetImageFileSize(Fixture(QString("images/") + c.File), w, h), c.Read) << c.File;
        EXPECT_EQ(w, c.Width) << c.File;
        EXPECT_EQ(h, c.Height) << c.File;
    }

    QTemporaryDir dir;
    // The extension is matched without regard to case.
    const QString upper = dir.filePath("PICTURE.GIF");
    QFile::copy(Fixture("images/gif7x5.gif"), upper);
    int w = 0, h = 0;
    EXPECT_TRUE(GetImageFileSize(upper, w, h));
    const QString other = dir.filePath("picture.tif");
    QFile::copy(Fixture("images/gif7x5.gif"), other);
    // The content is a readable GIF, but the name ends in .tif: the extension decides whether the
    // size is read at all.
    EXPECT_FALSE(GetImageFileSize(other, w, h));
    EXPECT_EQ(w, -1);

    // A JPEG cut off before its frame header.
    QFile cut(dir.filePath("cut.jpg"));
    QFile whole(Fixture("images/baseline11x6.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(60));
    // Closing flushes the buffered bytes, so the read by name below sees them.
    cut.close();
    EXPECT_FALSE(GetImageFileSize(cut.fileName(), w, h));
}

TEST(Desktop, ImagesAreReadFromRegularFilesOnly) {
    // A named pipe would block the reader until some writer came; a folder is no image.
    QTemporaryDir dir;
    struct Case {
        const char* Name;
        bool Pipe;
    };
    const Case cases[] = {{"pipe.gif", true},
                          {"pipe.jpg", true},
                          {"pipe.png", true},
                          {"folder.png", false},
                          {"folder.bmp", false}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.Name);
        if (c.Pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkdir(path));
        int w = 0, h = 0;
        EXPECT_FALSE(GetImageFileSize(path, w, h)) << c.Name;
        EXPECT_EQ(w, -1) << c.Name;
        QImage image;
        // The loader is checked on the same paths because it reads by content and must also turn
        // away pipes and folders.
        EXPECT_FALSE(LoadImageToBitmap(path, image)) << c.Name;
    }
    // A link to a picture is read as the picture.
    const QString link = dir.filePath("link.gif");
    ASSERT_TRUE(QFile::link(Fixture("images/gif7x5.gif"), link));
    int w = 0, h = 0;
    EXPECT_TRUE(GetImageFileSize(link, w, h));
    EXPECT_EQ(QSize(w, h), QSize(7, 5));
}

TEST(Desktop, BitmapsLoadByTheirContent) {
    QImage image;
    // The size reader refuses this same file because its name and content disagree; the loader
    // goes by the content and accepts it.
    EXPECT_TRUE(LoadImageToBitmap(Fixture("images/gif-named.png"), image));
    EXPECT_EQ(image.size(), QSize(5, 5));
    EXPECT_TRUE(LoadImageToBitmap(Fixture("images/progressive13x7.jpg"), image));
    EXPECT_EQ(image.size(), QSize(13, 7));
    EXPECT_TRUE(LoadImageToBitmap(Fixture("images/topdown6x3.bmp"), image));
    EXPECT_EQ(image.size(), QSize(6, 3));
    // WebP is the odd one out: its size can be read, but the loader does not take it.
    EXPECT_FALSE(LoadImageToBitmap(Fixture("images/lossy260x10.webp"), image));
    EXPECT_FALSE(LoadImageToBitmap(Fixture("images/missing.png"), image));
}

TEST(Desktop, BrowsersComeFromTheDesktopEntries) {
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    // Both variables are replaced, so browsers installed on the machine running the test cannot
    // enter the list. The missing second folder must not disturb the scan.
    qputenv("XDG_DATA_HOME", Fixture("desktop/home").toUtf8());
    qputenv("XDG_DATA_DIRS", Fixture("desktop/system").toUtf8() + ":/nonexistent");

    // Firefox, Chrome and the like under their desktop names ("Firefox ESR", "Firefox Web
    // Browser", "Google Chrome (beta)") are the program's own browsers and are not listed again.
    QStringList list{"Existing=/usr/bin/existing"};
    DetectBrowsers(list);
    // What was in the list stays in front and new entries are appended. A program path with a
    // space is put in quotes, so that its arguments can still be told apart.
    EXPECT_EQ(list, QStringList({"Existing=/usr/bin/existing",
                                 "Lynx Deluxe=\"/opt/lynx deluxe/lynx\" --new",
                                 "Another Handler=handler", "Konq=konq"}));

    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStringList german;
    DetectBrowsers(german);
    QLocale::setDefault(saved);
    ASSERT_FALSE(german.isEmpty());
    // Only the name before the equals sign follows the locale; the command is the same as above.
    EXPECT_EQ(german.first(), "Lynx Luxus=\"/opt/lynx deluxe/lynx\" --new");

    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}

// A named pipe among the desktop entries is passed over instead of blocking the scan for ever.
TEST(Desktop, BrowserScanPassesOverNamedPipes) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("applications")));
    const QByteArray pipe =
        QFile::encodeName(home.filePath(QStringLiteral("applications/a.desktop")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", "/nonexistent");
    // The scan runs on its own thread so that this one can stop waiting after ten seconds.
    auto scan = std::async(std::launch::async, [] {
        QStringList list;
        DetectBrowsers(list);
        return list;
    });
    const bool finished = scan.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked reader go so that the test fails instead of hanging.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when nobody is reading the pipe. Otherwise it
        // wakes the blocked reader, and the close gives that reader the end of the file.
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(finished);
    // get waits for the scan to end, so the variables below are not put back while it may still
    // read them.
    EXPECT_TRUE(scan.get().isEmpty());
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}
