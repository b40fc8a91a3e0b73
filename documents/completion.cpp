// The completion session of a document window: the dispatcher that picks a list builder by the
// code type at the caret, the word an item replaces, the words of the text as the fallback
// list, the code templates' word, the search of a list that does not filter, the characters
// that end the completed word, the plug-in signal of a list, and the editor's events wired to
// them. The builders live in completion_*.cpp.
#include "documents/completion.h"

#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/pluginsignals.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/phpdeclarations.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

// ---- items --------------------------------------------------------------------------------------

void TCompletionItems::Add(const QString& Show, const QString& Code, int Image) {
    Display.append(Show);
    Codes.append(Code);
    Images.push_back(Image);
}

void TCompletionItems::Insert(int Index, const QString& Show, const QString& Code, int Image) {
    Index = std::clamp(Index, 0, Count());
    Display.insert(Index, Show);
    Codes.insert(Index, Code);
    Images.insert(Images.begin() + Index, Image);
}

void TCompletionItems::RemoveAt(int Index) {
    if (Index < 0 || Index >= Count())
        return;
    Display.removeAt(Index);
    Codes.removeAt(Index);
    Images.erase(Images.begin() + Index);
}

void TCompletionItems::Clear() {
    Display.clear();
    Codes.clear();
    Images.clear();
}

QString ListField(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 8);
    for (const QChar c : Text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'{' || c == u'}')
            out += u'\\' + QString(c);
        else if (c == u'|')
            out += QChar(0x2502);
        else
            out += c;
    }
    return out;
}

QString CssItemCaption(const QString& Name, const QString& FilePath) {
    return QStringLiteral("{\\colortbl\\red128\\green128\\blue128}{\\rtf\\cf0 | }{\\rtf\\b ") +
           ListField(Name) + QStringLiteral("}  {\\cf0 ") +
           ListField(QFileInfo(FilePath).fileName()) + u'}';
}

// ---- pictures -----------------------------------------------------------------------------------

namespace {

// One picture of the list, drawn on a 16-unit grid: a shape in the kind's colour with a letter.
struct TAcPicture {
    char Shape; // 'c' circle, 's' square, 'd' diamond, 't' tag, 'r' rounded square, 0 none
    QRgb Fill;
    char Letter;
};

const TAcPicture AcPictures[] = {
    {'s', 0xff3d7fd1, 0},   // 0 CSS properties, globals, library items
    {'c', 0xff4aa05a, 0},   // 1 locals, Smarty items
    {'d', 0xffd9a13b, 'e'}, // 2 events
    {'r', 0xffc0504d, 'c'}, // 3 colour values
    {'r', 0xff7b68c4, 'u'}, // 4 addresses
    {'r', 0xff7b68c4, 'i'}, // 5 image addresses
    {'r', 0xff808080, 0},   // 6
    {'r', 0xff2e8b8b, 'f'}, // 7 fonts
    {'t', 0xff3d7fd1, 0},   // 8 tags with an end tag
    {'t', 0xff8c8c8c, 0},   // 9 tags without one
    {'c', 0xff8e44ad, 'f'}, // 10 functions and methods
    {'s', 0xff2c8fbf, 'p'}, // 11 properties
    {'d', 0xffd4862a, 'C'}, // 12 classes
    {'d', 0xff6b7a8f, 'C'}, // 13 built-in classes
    {'r', 0xff5a9e3a, '"'}, // 14 strings and page elements
    {'c', 0xff9e9e9e, 'w'}, // 15 words of the text
    {'r', 0xff5f6b7a, 'k'}, // 16 keywords
    {'s', 0xffb03060, 'K'}, // 17 constants
};

QPixmap DrawAcPicture(const TAcPicture& P, qreal Ratio) {
    const int side = qRound(16 * Ratio);
    QPixmap pix(side, side);
    pix.setDevicePixelRatio(Ratio);
    pix.fill(Qt::transparent);
    QPainter g(&pix);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromRgba(P.Fill);
    g.setPen(QPen(fill.darker(140), 1));
    g.setBrush(fill);
    const QRectF r(2.5, 2.5, 11, 11);
    switch (P.Shape) {
    case 'c':
        g.drawEllipse(r);
        break;
    case 's':
        g.drawRect(r);
        break;
    case 'r':
        g.drawRoundedRect(r, 3, 3);
        break;
    case 'd': {
        QPainterPath path;
        path.moveTo(8, 1.5);
        path.lineTo(14.5, 8);
        path.lineTo(8, 14.5);
        path.lineTo(1.5, 8);
        path.closeSubpath();
        g.drawPath(path);
        break;
    }
    case 't': {
        // "< >": a tag.
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(fill, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(6, 3.5), QPointF(2, 8), QPointF(6, 12.5)}));
        g.drawPolyline(QPolygonF({QPointF(10, 3.5), QPointF(14, 8), QPointF(10, 12.5)}));
        break;
    }
    default:
        break;
    }
    if (P.Letter) {
        QFont f = g.font();
        f.setPixelSize(9);
        f.setBold(true);
        g.setFont(f);
        g.setPen(Qt::white);
        g.drawText(r, Qt::AlignCenter, QString(QChar::fromLatin1(P.Letter)));
    }
    return pix;
}

} // namespace

const QList<QPixmap>& AcAndInspectorImages() {
    static QHash<int, QList<QPixmap>> sets;
    const qreal ratio = qGuiApp ? std::max<qreal>(qGuiApp->devicePixelRatio(), 1.0) : 1.0;
    // The authored sizes: 16 pixels, and twice that from 1.5 on.
    const qreal chosen = ratio >= 1.5 ? 2.0 : 1.0;
    QList<QPixmap>& set = sets[int(chosen * 10)];
    if (set.isEmpty())
        for (const TAcPicture& p : AcPictures)
            set.append(DrawAcPicture(p, chosen));
    return set;
}

// ---- data files ---------------------------------------------------------------------------------

namespace {

struct TKeptDataFile {
    std::unique_ptr<TMemDataFile> File;
    QDateTime Modified;
    qint64 Size = -1;
};

} // namespace

const TMemDataFile& CompletionDataFileAt(const QString& Path) {
    static std::map<QString, TKeptDataFile> files;
    TKeptDataFile& kept = files[Path];
    const QFileInfo info(Path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (!kept.File || kept.Modified != modified || kept.Size != size) {
        kept.Modified = modified;
        kept.Size = size;
        kept.File.reset();
        if (info.isFile()) {
            try {
                kept.File = std::make_unique<TMemDataFile>(Path);
            } catch (const EProgramError&) {
                kept.File.reset();
            }
        }
        // A missing or unreadable file reads as an empty one.
        if (!kept.File)
            kept.File = std::make_unique<TMemDataFile>(QString());
    }
    return *kept.File;
}

const TMemDataFile& CompletionDataFile(const QString& RelativeName) {
    return CompletionDataFileAt(ProgramFolder() + QStringLiteral("data/") + RelativeName);
}

void SectionNames(const TMemDataFile& File, const QString& Section, QStringList& Names) {
    File.ReadSectionValues(Section, Names);
    for (QString& n : Names)
        if (const qsizetype eq = n.indexOf(u'='); eq >= 0)
            n.truncate(eq);
}

QString CompletionMarkupDefinitions(int DocType) {
    return MarkupDefinitionsFile(DocType);
}

TCompletionHooks& CompletionHooks() {
    static TCompletionHooks hooks;
    return hooks;
}

// ---- the session --------------------------------------------------------------------------------

TDocumentCompletion::TDocumentCompletion(TChildForm& Form) : QObject(&Form), FForm(Form) {
    setObjectName(QStringLiteral("DocumentCompletion"));
}

// The insight goes (its worker stopped and joined) with the last window of its document.
TDocumentCompletion::~TDocumentCompletion() = default;

TDocumentInsight& TDocumentCompletion::Insight() {
    if (!FInsight || FInsight->Source() != FForm.EditSource()) {
        FInsight = TDocumentInsight::ForSource(*FForm.EditSource());
        // A PHP document wants its declarations from the start: the first list finds them read.
        if (FForm.DocType == dtPHP)
            FInsight->Want(TDocumentInsight::ipPhp);
    }
    return *FInsight;
}

TPhpCaretSource TDocumentCompletion::PhpSource(const TEditorText& Text) {
    return TPhpCaretSource(Text, Text.IsWhole() ? nullptr : Insight().Php());
}

TDocumentCompletion* TDocumentCompletion::Of(const TChildForm* Form) {
    if (!Form)
        return nullptr;
    return Form->findChild<TDocumentCompletion*>(QStringLiteral("DocumentCompletion"),
                                                 Qt::FindDirectChildrenOnly);
}

bool TDocumentCompletion::TakeWordAtCaret(QStringList* Strings, bool& AllowPopup) {
    TEasyEdit& e = *FForm.Editor();
    const QPoint caret = e.CurrentPosition();
    const int lineEnd = caret.y() < e.Lines().Count() ? e.EditSource()->LineEndCol(caret.y()) : 0;
    FForm.ACLineOffset = std::max(0, caret.x() - lineEnd);
    const TEditorText text(e, TEditorText::AroundCaret);
    const QString& t = text.Text();
    const int p = text.CaretPos();
    auto isWord = [&t](int Pos) {
        if (Pos < 1 || Pos > t.size())
            return false;
        const QChar c = t[Pos - 1];
        return c == u'-' || c == u'_' || c.isLetterOrNumber();
    };
    int start = p;
    while (isWord(start - 1))
        --start;
    int end = p;
    while (isWord(end))
        ++end;
    FForm.ACWordStart = text.ToWhole(start);
    FForm.ACWordLength = std::max(0, end - start);
    if (Strings) {
        Strings->clear();
        const QString word = t.mid(start - 1, FForm.ACWordLength);
        if (!word.isEmpty())
            Strings->append(word);
    }
    AllowPopup = true;
    return true;
}

void TDocumentCompletion::PrepareTemplateList(QStringList& Strings, bool& AllowPopup) {
    FForm.ACType = 99;
    TakeWordAtCaret(&Strings, AllowPopup);
}

void TDocumentCompletion::EditorAutoComplete(QStringList& Strings, QChar AKey, bool& AllowPopup,
                                             bool& FilterStrings) {
    TEasyEdit& e = *FForm.Editor();
    Insight();
    bool useImages = false;
    FilterStrings = false;
    FForm.ACType = 0;
    FForm.DocumentationType = dcmNone;
    FForm.DocuClass.clear();
    Items.Clear();
    if (AKey.isNull()) {
        // The code templates: loaded once per window, the word before the caret reported.
        if (!FForm.TemplatesLoaded) {
            LoadCodeTemplates(&e);
            // Until the snippet collections hold templates the program's own file serves.
            if (e.CodeTemplates().Count() == 0)
                e.CodeTemplates().LoadFromFile(ProgramFolder() +
                                               QStringLiteral("data/codetemplates/php.txt"));
            FForm.TemplatesLoaded = true;
        }
        PrepareTemplateList(Strings, AllowPopup);
        FForm.CurrentTemplateString = Strings.join(QString());
        const TEditorText text(e, TEditorText::AroundCaret);
        e.SetAutoCompletePos(text.PosToPoint(text.ToWindow(FForm.ACWordStart)));
        e.PopupWindow().Images.clear();
        return;
    }
    if (!AppSettings.AutoComplete)
        return;
    int requestPos = 0;
    {
        const TEditorText at(e, TEditorText::AroundCaret);
        requestPos = at.ToWhole(at.CaretPos());
    }
    QString data;
    const int code = FForm.GetCodeData(data, false);
    const int dt = FForm.DocType;
    static const QList<int> cssDocs = {dtHTML, dtCSS,  dtPHP,  dtASP, dtERuby,
                                       dtASPX, dtSass, dtLess, dtSVG};
    if (code == 3) {
        if (cssDocs.contains(dt))
            CompleteCss(AKey, dt == dtHTML || dt == dtSVG, AllowPopup, useImages);
        else
            AllowPopup = false;
    } else if (code == 4) {
        CompleteJavaScript(AKey, AllowPopup, useImages);
    } else if (code == 1) {
        CompleteMarkup(AKey, AllowPopup, useImages, FilterStrings);
    } else if (code == 6) {
        CompletePhp(AKey, AllowPopup, FilterStrings, useImages);
    } else if (code == 9) {
        const bool forced = FForm.UserForcedAC;
        CompleteSmarty(AKey, AllowPopup, useImages);
        if (!AllowPopup) {
            FForm.UserForcedAC = forced;
            CompleteMarkup(AKey, AllowPopup, useImages, FilterStrings);
        }
    } else if (code == 8) {
        AllowPopup = false;
        FForm.UserForcedAC = false;
    } else {
        CompleteSourceText(AllowPopup, useImages);
    }
    if (!AllowPopup) {
        Items.Clear();
        useImages = false;
        FilterStrings = false;
    }
    Strings = Items.Display;
    // The popup holds the list's code words and pictures before the plug-ins see the list:
    // what a plug-in adds, removes or pictures through "AutoComplete" changes them in place.
    TEasyPopupWindow& pw = e.PopupWindow();
    pw.CodeStrings = Items.Codes;
    while (pw.CodeStrings.size() < Strings.size())
        pw.CodeStrings.append(Strings[pw.CodeStrings.size()]);
    // Pictures of an earlier, longer list go too: an item a plug-in appends has none. (Setting
    // one grows the array to the shown list's length.)
    const int pictures =
        std::max({int(Strings.size()), pw.ImageIndexCount(), int(pw.Strings.size())});
    for (int i = 0; i < pictures; ++i)
        pw.SetImageIndex(i, i < int(Items.Images.size()) ? Items.Images[size_t(i)] : -1);
    // A plug-in may fill or change the list; a list it allowed gets the word before the caret.
    if (const TPluginSignalHub& hub = PluginSignals(); hub.AutoComplete) {
        const bool before = AllowPopup;
        hub.AutoComplete(code, FForm.ACType, Strings, QString(AKey), AllowPopup, useImages);
        if (!before && AllowPopup)
            TakeWordAtCaret(nullptr, AllowPopup);
        // Items a plug-in added to the strings alone insert themselves as shown.
        while (pw.CodeStrings.size() < Strings.size())
            pw.CodeStrings.append(Strings[pw.CodeStrings.size()]);
    }
    if (AllowPopup && useImages)
        pw.Images = AcAndInspectorImages();
    else
        pw.Images.clear();
    // Only a list that opens starts where the typing it replaces is counted from: a request
    // that offers nothing leaves the count of the list open before it.
    if (AllowPopup && !Strings.isEmpty())
        FRequestPos = requestPos;
}

void TDocumentCompletion::InsReplTxtWithAC() {
    FForm.UserForcedAC = true;
    FForm.Editor()->ExecAutoCompleteNow(u'!');
}

void TDocumentCompletion::EditorFindStringInPopup(const QStringList& Strings, const QString&,
                                                  int& Index, bool& Handled) {
    Handled = true;
    TEasyEdit& e = *FForm.Editor();
    const TEditorText text(e, TEditorText::AroundCaret);
    const int caret = text.CaretPos();
    const int wordStart = text.ToWindow(FForm.ACWordStart);
    QString search;
    if (FForm.ACWordStart >= 1 && wordStart >= 1 && caret > wordStart)
        search = text.Text().mid(wordStart - 1, caret - wordStart);
    search = search.trimmed().toUpper();
    search.remove(u'"');
    search.remove(u'\'');
    if ((FForm.ACType == 0 || FForm.ACType == 4) &&
        FForm.ListItemAtCursorAC != QLatin1String("###")) {
        search = FForm.ListItemAtCursorAC.toUpper();
        FForm.ListItemAtCursorAC = QStringLiteral("###");
    }
    if (FForm.ACType == 18 && FForm.ListItemAtCursorAC != QLatin1String("###")) {
        // Nothing typed yet from the word's start ("$" typed before a name): the name after it.
        if (search.isEmpty())
            search = FForm.ListItemAtCursorAC.toUpper();
        FForm.ListItemAtCursorAC = QStringLiteral("###");
    }
    Index = -1;
    if (search.isEmpty())
        return;
    const QStringList& codes = e.PopupWindow().CodeStrings;
    const bool byCode = FForm.ACType == 99 || codes.size() == Strings.size();
    const QStringList& list = byCode ? codes : Strings;
    for (int i = 0; i < list.size(); ++i) {
        QString item = list[i];
        item.remove(u'"');
        item.remove(u'\'');
        item.remove(QStringLiteral("#bool#"));
        item.remove(QStringLiteral("#noex#"));
        if (item.left(search.size()).trimmed().toUpper() == search) {
            Index = i;
            return;
        }
    }
}

void TDocumentCompletion::EditorCodeParamChar(QChar& Key, bool& IsStopChar) {
    const char16_t c = Key.unicode();
    bool word = c == 8 || c == u'-' || c == u'_' || Key.isLetterOrNumber();
    const int dt = FForm.DocType;
    if (!word && c == u'\\' && dt == dtPHP)
        word = true;
    if (!word && c == u'$') {
        static const QList<int> pages = {dtHTML, dtASP, dtERuby, dtASPX, dtSVG};
        if (dt == dtJavaScript || (pages.contains(dt) && FForm.GetCodeData() == 4))
            word = true;
    }
    IsStopChar = !word;
}

// ---- wiring ------------------------------------------------------------------------------------

void InstallDocumentCompletion(TChildForm& Form) {
    TDocumentCompletion* c = TDocumentCompletion::Of(&Form);
    if (!c)
        c = new TDocumentCompletion(Form);
    // The document's contexts read the text around the caret from now on.
    c->Insight();
    TEasyEdit& e = *Form.Editor();
    // The editor offers templates only when it holds some: they are loaded now.
    if (!Form.TemplatesLoaded) {
        LoadCodeTemplates(&e);
        if (e.CodeTemplates().Count() == 0)
            e.CodeTemplates().LoadFromFile(ProgramFolder() +
                                           QStringLiteral("data/codetemplates/php.txt"));
        Form.TemplatesLoaded = true;
    }
    e.OnAutoComplete = [c](TCustomEasyEdit*, QStringList& Strings, QChar AKey, bool& AllowPopup,
                           bool& FilterStrings) {
        c->EditorAutoComplete(Strings, AKey, AllowPopup, FilterStrings);
    };
    e.OnFindStringInPopup = [c](TCustomEasyEdit*, const QStringList& Strings, const QString& S,
                                int& Index, bool& Handled) {
        c->EditorFindStringInPopup(Strings, S, Index, Handled);
    };
    e.OnCodeParamChar = [c](TCustomEasyEdit*, QChar& Key, bool& IsStopChar) {
        c->EditorCodeParamChar(Key, IsStopChar);
    };
    e.OnBeforeInsertPopup = [c](TCustomEasyEdit*, QString& S, int&) {
        c->EditorBeforeInsertPopup(S);
    };
    e.OnAfterInsertPopup = [c](TCustomEasyEdit*) { c->EditorAfterInsertPopup(); };
    e.OnDisplayHint = [c](TCustomEasyEdit*, QString& S, QChar AKey, bool& AllowPopup) {
        c->EditorDisplayHint(S, AKey, AllowPopup);
    };
    // Any printable character may start a list; the builders decide by the key.
    e.OnQueryPopupChar = nullptr;
    // The list stands under the text the chosen item replaces.
    e.OnGetHintPos = [c](TCustomEasyEdit* Sender, QPoint& HintPos) {
        const TChildForm& f = c->Form();
        if (f.ACWordStart < 1 || HintPos.y() != Sender->CurrentPosition().y())
            return;
        const TEditorText text(*Sender, TEditorText::AroundCaret);
        const QPoint start = text.PosToPoint(text.ToWindow(f.ACWordStart));
        if (start.y() == HintPos.y() && start.x() <= HintPos.x())
            HintPos.setX(start.x());
    };
    // The word a filtering list narrows to: what was typed from the word's start.
    e.OnGetACWord = [c](TCustomEasyEdit* Sender, QString& S) {
        const TChildForm& f = c->Form();
        S.clear();
        const TEditorText text(*Sender, TEditorText::AroundCaret);
        if (text.CaretBeyondLineEnd() > 0 || f.ACWordStart < 1)
            return;
        const int caret = text.CaretPos();
        const int wordStart = text.ToWindow(f.ACWordStart);
        if (wordStart >= 1 && caret > wordStart)
            S = text.Text().mid(wordStart - 1, caret - wordStart);
        if (S.contains(u'\n') || S.contains(u'\r'))
            S.clear();
        while (S.startsWith(u'\\'))
            S.remove(0, 1);
    };
    TChildFormHooks& hooks = ChildFormHooks();
    if (!hooks.AutoComplete)
        hooks.AutoComplete = [](TChildForm* Form, QChar Key, bool Now) {
            if (Now)
                Form->Editor()->ExecAutoCompleteNow(Key);
            else
                Form->Editor()->ExecAutoComplete(Key);
        };
    if (!hooks.RefreshActiveParamHint)
        hooks.RefreshActiveParamHint = [](TChildForm* Form) {
            TChildForm* active = ChildFormManager->ActiveChild();
            if (!active)
                active = Form;
            if (TDocumentCompletion* own = TDocumentCompletion::Of(active))
                own->RefreshActiveParamHint();
        };
}
