/*
 * Shows the template files of a folder tree in a tabbed dialog and opens the chosen one as a new
 * untitled document. The constructor builds the widgets and calls GetTemplates for the tabs;
 * AddTemplates then refills the list for one tab at a time, keeping each file's path relative to
 * that tab in its item. TemplatePath joins root, current tab and item path again, so the list must
 * always belong to the current tab. Exec does not show the dialog: NewFromTemplate runs it modally
 * first and calls Exec once it is accepted. SeedUserTemplates works on folders alone and needs no
 * dialog.
 */
#include "commands/templatesdialog.h"

#include "commands/userprompts.h"
#include "documents/documentservice.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTemplates, "corvel.templates")

namespace {

// Holds an item's path below its tab's folder. The visible text cannot stand in for it:
// "page.html" and "sub/page.html" both show as "page".
constexpr int RelativePathRole = Qt::UserRole + 1;

// A page with a coloured band naming the kind of template.
QIcon TemplateIcon(int Image) {
    // Indexed by the numbers TemplateImage returns, so the two must change together. The empty
    // label of entry 0 means a page without a band.
    static const struct {
        const char* Label;
        QRgb Color;
    } kinds[] = {
        {"", 0x808080}, {"HTML", 0xE44D26}, {"CSS", 0x2965F1}, {"JS", 0xD4B830}, {"PHP", 0x777BB4}};
    // Out-of-range numbers are clamped: 7 gives the PHP entry, -1 the plain page.
    const auto& kind = kinds[qBound(0, Image, 4)];
    QPixmap page(32, 32);
    page.fill(Qt::transparent);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF outline({{5, 1}, {21, 1}, {27, 7}, {27, 31}, {5, 31}});
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    p.drawLine(QPointF(21, 1), QPointF(21, 7));
    p.drawLine(QPointF(21, 7), QPointF(27, 7));
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    for (int y = 11; y < 29; y += 3)
        p.drawLine(8, y, 24, y);
    // Drawn after the grey text lines, so that the band covers those it crosses, at y 17, 20 and
    // 23.
    if (*kind.Label) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kind.Color));
        p.drawRect(QRectF(2, 15, 28, 11));
        QFont font = p.font();
        font.setPixelSize(8);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 15, 28, 11), Qt::AlignCenter, QString::fromLatin1(kind.Label));
    }
    p.end();
    return QIcon(page);
}

// The first group of that name decides, even if a later one has the same name; an unknown group
// matches nothing.
bool InGroup(const char* Group, const QString& FileName) {
    for (const TSupportedFileType& g : std::as_const(FileTypeGroups))
        if (g.Name == QLatin1String(Group))
            return FileMatchesExtensions(g.Extensions, FileName);
    return false;
}

// The files of Folder and below as paths relative to Base: each folder's subfolders first, then
// its own files, both by name (the file system's order is not stable here).
void ScanTemplateFolder(const QString& Folder, const QString& Base, QStringList& Files) {
    const QDir dir(Folder);
    const QDir::Filters hidden = QDir::Hidden | QDir::System;
    for (const QFileInfo& sub :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | hidden, QDir::Name))
        if (!sub.isSymLink())
            ScanTemplateFolder(sub.filePath(), Base, Files);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | hidden, QDir::Name))
        Files << QDir(Base).relativeFilePath(file.filePath());
}

} // namespace

TfmTemplates::TfmTemplates(QWidget* AParent, const QString& TemplatesRoot,
                           const QString& NewDocFile)
    : QDialog(AParent), TemplatesRoot(TemplatesRoot.isEmpty() ? TemplatesFolder() : TemplatesRoot),
      NewDocFile(NewDocFile.isEmpty() ? ProgramFolder() + QStringLiteral("data/newdoc.ini")
                                      : NewDocFile) {
    // The parameters hide the members of the same name here, so "this->" is needed to change the
    // stored root. The slash lets the other methods append a tab name directly.
    if (!this->TemplatesRoot.isEmpty() && !this->TemplatesRoot.endsWith(u'/'))
        this->TemplatesRoot += u'/';
    setObjectName(QStringLiteral("fmTemplates"));
    setWindowTitle(tr("New from Template"));
    resize(520, 400);
    auto* layout = new QVBoxLayout(this);
    tcTemplates = new QTabBar(this);
    tcTemplates->setExpanding(false);
    // A placeholder that stays when there is no templates folder; otherwise GetTemplates removes
    // it.
    tcTemplates->addTab(tr("New"));
    layout->addWidget(tcTemplates);
    lvTemplates = new QListWidget(this);
    lvTemplates->setViewMode(QListView::IconMode);
    lvTemplates->setIconSize(QSize(32, 32));
    lvTemplates->setGridSize(QSize(110, 72));
    lvTemplates->setResizeMode(QListView::Adjust);
    lvTemplates->setMovement(QListView::Static);
    lvTemplates->setWordWrap(true);
    layout->addWidget(lvTemplates, 1);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnOK->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lvTemplates, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    GetTemplates();
    // Connected after GetTemplates, which fills the first tab's list itself.
    connect(tcTemplates, &QTabBar::currentChanged, this, [this](int Index) {
        // The first row then becomes current without being selected; Exec falls back on the
        // current row when nothing is selected.
        AddTemplates(tcTemplates->tabText(Index));
        if (lvTemplates->count() > 0)
            lvTemplates->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    });
}

void TfmTemplates::GetTemplates() {
    // The folder that is read is the one looked for (not the program's own "templates").
    if (TemplatesRoot.isEmpty() || !QFileInfo(TemplatesRoot).isDir())
        return;
    // Removing and adding tabs changes the current index. Without the blocker a later call would
    // refill the list for tabs that are only half set up.
    const QSignalBlocker blocker(tcTemplates);
    while (tcTemplates->count() > 0)
        tcTemplates->removeTab(0);
    QStringList tabs;
    // An error here costs only the preset tabs and their order: it is logged, and the subfolders
    // still get their tabs.
    try {
        const TMemDataFile ini(NewDocFile);
        ini.ReadSectionValues(QStringLiteral("%tabs"), tabs);
    } catch (const EProgramError& e) {
        qCWarning(lcTemplates) << NewDocFile << e.Message();
    }
    QStringList names;
    // Lines are trimmed, blanks dropped and the first of equal names kept: " Web ", "", "CSS",
    // "Web" give Web, CSS. A name without a folder keeps its tab, which then lists nothing.
    for (const QString& line : std::as_const(tabs)) {
        const QString tab = line.trimmed();
        if (!tab.isEmpty() && !names.contains(tab))
            names << tab;
    }
    for (const QString& sub :
         QDir(TemplatesRoot)
             .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDir::Name))
        if (!names.contains(sub))
            names << sub;
    for (const QString& name : std::as_const(names))
        tcTemplates->addTab(name);
    // The signals are blocked, so the first tab has to be filled by hand. No tab at all is
    // possible, with no preset names and no subfolders; NewFromTemplate checks for that.
    if (tcTemplates->count() > 0)
        AddTemplates(tcTemplates->tabText(0));
}

void TfmTemplates::AddTemplates(const QString& Tab) {
    // Cleared before the folder is checked, so that a tab without a folder does not go on showing
    // the previous tab's templates.
    lvTemplates->clear();
    const QString folder = TemplatesRoot + Tab;
    if (Tab.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QStringList files;
    ScanTemplateFolder(folder, folder, files);
    for (const QString& relative : std::as_const(files)) {
        // Passing lvTemplates adds the item to the list, which then owns it. Only the last
        // extension is dropped from the text: "site.min.css" shows as "site.min".
        auto* item = new QListWidgetItem(TemplateIcon(TemplateImage(relative)),
                                         QFileInfo(relative).completeBaseName(), lvTemplates);
        item->setData(RelativePathRole, relative);
        item->setToolTip(relative);
    }
}

// Empty for a row outside the list. With root "/t/", tab "HTML" and item "basic/page.html" the
// result is "/t/HTML/basic/page.html".
QString TfmTemplates::TemplatePath(int Row) const {
    const QListWidgetItem* item = lvTemplates->item(Row);
    if (!item)
        return QString();
    return TemplatesRoot + tcTemplates->tabText(tcTemplates->currentIndex()) + u'/' +
           item->data(RelativePathRole).toString();
}

// The order of the tests matters for an extension listed in several groups: the first match wins,
// PHP before HTML.
int TfmTemplates::TemplateImage(const QString& FileName) {
    if (InGroup("PHP", FileName))
        return 4;
    if (InGroup("JavaScript", FileName))
        return 3;
    if (InGroup("CSS", FileName))
        return 2;
    if (InGroup("HTML", FileName))
        return 1;
    return 0;
}

void TfmTemplates::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    lvTemplates->setFocus();
}

TChildForm* TfmTemplates::Exec() {
    // A row can be current but not selected, as after a change of tab; selecting it makes OK act
    // on it.
    if (lvTemplates->selectedItems().isEmpty() && lvTemplates->currentItem())
        lvTemplates->currentItem()->setSelected(true);
    const QList<QListWidgetItem*> selected = lvTemplates->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const QString path = TemplatePath(lvTemplates->row(selected.first()));
    // A template that cannot be read gives an empty document of its type.
    const QString text = SafeLoadTextFile(path);
    // The document type comes from the last extension alone: "page.html" gives "*.html", and a
    // name without one gives "*".
    const QString suffix = QFileInfo(path).suffix();
    return NewDocument(suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix, text,
                       false);
}

void SeedUserTemplates(const QString& Shipped, const QString& Target) {
    const QFileInfo from(Shipped), to(Target);
    if (!from.isDir() || Target.isEmpty())
        return;
    // Canonical paths see through links, so a Target linked to Shipped counts as the same folder.
    // They are empty for a missing path, hence the test that Target exists.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return;
    const QDir source(from.absoluteFilePath());
    const QDir target(to.absoluteFilePath());
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = target.filePath(source.relativeFilePath(file));
        // exists() follows links and is false for one whose target is gone; the second test keeps
        // such a link from being replaced.
        if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink())
            continue;
        QByteArray bytes;
        QString error;
        QDir().mkpath(QFileInfo(copy).absolutePath());
        // A source that cannot be read is never written, as the first failure ends the condition.
        // A failed mkpath shows up as a failed write. Either way the loop goes on, and the file,
        // still lacking, is tried again at the next call.
        if (ReadRegularFile(file, bytes, error) != TFileStatus::Regular ||
            !WriteFileAtomic(copy, bytes, false, error))
            qCWarning(lcTemplates) << "template not copied:" << copy << error;
    }
}

bool NewFromTemplate(QWidget* Owner) {
    TfmTemplates dialog(Owner);
    if (dialog.tcTemplates->count() == 0)
        return false;
    // The new document is made only after the dialog has closed. Cancelling also returns true,
    // since false stands for "no tabs" alone.
    if (ExecModal(dialog) == QDialog::Accepted)
        dialog.Exec();
    return true;
}
