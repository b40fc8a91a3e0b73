/*
 * Lends scripts string lists and a drawing surface that the program can take back. A list
 * operation first asks List() for the strings, which goes through the source when the object is a
 * plug-in's face, and gives an empty result or does nothing when none are bound. The drawing calls
 * paint only while a painter is bound. Bad indices and failed file operations are thrown as errors
 * in the engine the object was wrapped for, while the C++ code returns normally.
 */
#include "plugins/signalobjects.h"

#include "foundation/myunicode.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

// ---- the completion list ------------------------------------------------------------------------

TScriptStrings::TScriptStrings(QObject* AParent, TScriptStrings* ASource)
    : QObject(AParent), FSource(ASource),
      FStrings(new TIndexedProperty(
          this,
          [this](int Index) {
              // Asked for at each access, since a Proxy the script kept may outlive the binding. A
              // read out of range gives undefined; only a write raises.
              const QStringList* list = List();
              return list && Index >= 0 && Index < list->size() ? QJSValue(list->at(Index))
                                                                : QJSValue();
          },
          [this](int Index, const QJSValue& Value) {
              QStringList* list = List();
              if (!list)
                  return;
              if (Index < 0 || Index >= list->size())
                  RangeError(QStringLiteral("Strings[%1]").arg(Index), list->size());
              else
                  (*list)[Index] = Value.toString();
          })) {}

int TScriptStrings::Count() const {
    const QStringList* list = List();
    return list ? int(list->size()) : 0;
}

QJSValue TScriptStrings::StringsProxy() {
    QJSEngine* engine = EngineOf(this);
    return engine ? FStrings->Proxy(*engine) : QJSValue();
}

int TScriptStrings::Add(const QString& S) {
    QStringList* list = List();
    if (!list)
        return -1;
    list->append(S);
    return int(list->size()) - 1;
}

void TScriptStrings::Insert(int Index, const QString& S) {
    QStringList* list = List();
    if (!list)
        return;
    // The size itself is accepted and appends: with two strings, 0, 1 and 2 are valid.
    if (Index < 0 || Index > list->size())
        RangeError(QStringLiteral("Insert(%1)").arg(Index), list->size());
    else
        list->insert(Index, S);
}

void TScriptStrings::Clear() {
    if (QStringList* list = List())
        list->clear();
}

TScriptStrings* TScriptStrings::CreateOwning(QObject* AParent) {
    auto* strings = new TScriptStrings(AParent);
    // Pointing FList at the object's own member lets List() serve both kinds of list without a
    // special case.
    strings->Bind(&strings->FOwnList);
    return strings;
}

void TScriptStrings::RangeError(const QString& What, qsizetype Count) {
    if (QJSEngine* engine = EngineOf(this))
        engine->throwError(QJSValue::RangeError,
                           QStringLiteral("%1: the list has %2 strings").arg(What).arg(Count));
}

bool TScriptStrings::ScriptError(const QString& Message) {
    if (QJSEngine* engine = EngineOf(this))
        engine->throwError(Message);
    return false;
}

bool TScriptStrings::LoadFromFileWithEncoding(const QString& Filename, int Encoding) {
    QStringList* list = List();
    if (!list)
        return false;
    QString text;
    try {
        TEncodingPtr encoding = EncodingFromCode(Encoding);
        text = LoadTextFile(Filename, encoding, false);
    } catch (const std::exception& e) {
        // An EProgramError gives its text through Message(); any other exception has only the
        // bytes of what(), read in the local 8-bit encoding.
        const auto* error = dynamic_cast<const EProgramError*>(&e);
        return ScriptError(error ? error->Message() : QString::fromLocal8Bit(e.what()));
    }
    // Lines end at CR LF, LF or CR; a break at the end starts no further line.
    QStringList lines;
    // "a", CR LF, "b", LF gives two lines; "a", LF, LF gives "a" and an empty one.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines << text.mid(start, i - start);
        // Skipping the LF of a pair keeps it from ending an empty line of its own.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    *list = std::move(lines);
    return true;
}

bool TScriptStrings::SaveToFileWithEncoding(const QString& Filename, int Encoding) {
    const QStringList* list = List();
    if (!list)
        return false;
    QString text;
    for (const QString& line : *list)
        text += line + u'\n';
    QString why;
    if (!SaveTextToFile(text, Filename, EncodingFromCode(Encoding), &why))
        return ScriptError(QStringLiteral("Cannot write \"%1\": %2").arg(Filename, why));
    return true;
}

namespace {

QColor FromColorNumber(int Color) {
    // Red is the lowest byte: 0x0000FF is red and 0xFF0000 blue.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace

QJSValue ScriptStringsValue(TPluginScript& PS, TScriptStrings* List) {
    TScriptStrings* face = nullptr;
    // A face is created as a direct child of PS, so one made by an earlier call is found here and
    // the plug-in keeps getting the same object for the same list.
    for (TScriptStrings* child : PS.findChildren<TScriptStrings*>(Qt::FindDirectChildrenOnly))
        if (child->Source() == List)
            face = child;
    if (!face)
        face = new TScriptStrings(&PS, List);
    return WrapObject(PS.Engine(), face);
}

QStringList* ScriptStringsOf(const QJSValue& Value) {
    // Any TScriptStrings passes, a list the script created as well as a face.
    auto* list = qobject_cast<TScriptStrings*>(Value.toQObject());
    return list ? list->List() : nullptr;
}

// ---- the gutter painter -------------------------------------------------------------------------

void TScriptCanvas::Bind(QPainter* APainter) {
    FPainter = APainter;
    // The pen position starts anew with each painter, while the colours set earlier stay.
    FX = FY = 0;
}

void TScriptCanvas::FillRect(int Left, int Top, int Right, int Bottom) {
    // A QRect made of two points includes both, hence the minus 1: FillRect(0, 0, 10, 5) covers 10
    // by 5 pixels.
    if (FPainter)
        FPainter->fillRect(QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)),
                           FromColorNumber(FBrushColor));
}

void TScriptCanvas::Rectangle(int Left, int Top, int Right, int Bottom) {
    if (!FPainter)
        return;
    // The painter is only lent, so its pen and brush are put back after drawing.
    FPainter->save();
    FPainter->setPen(FromColorNumber(FPenColor));
    FPainter->setBrush(FromColorNumber(FBrushColor));
    // drawRect puts the right and bottom outline one pixel beyond the rectangle, hence minus 2:
    // from 0 to 10 the outline runs from pixel 0 to pixel 9.
    FPainter->drawRect(QRect(QPoint(Left, Top), QPoint(Right - 2, Bottom - 2)));
    FPainter->restore();
}

void TScriptCanvas::MoveTo(int X, int Y) {
    FX = X;
    FY = Y;
}

void TScriptCanvas::LineTo(int X, int Y) {
    if (FPainter) {
        FPainter->save();
        FPainter->setPen(FromColorNumber(FPenColor));
        FPainter->drawLine(FX, FY, X, Y);
        FPainter->restore();
    }
    // The end becomes the next start, so successive calls draw a connected line.
    FX = X;
    FY = Y;
}

void TScriptCanvas::TextOut(int X, int Y, const QString& Text) {
    if (!FPainter)
        return;
    FPainter->save();
    FPainter->setPen(FromColorNumber(FFontColor));
    // drawText expects the baseline; adding the ascent makes Y the top of the text.
    FPainter->drawText(X, Y + FPainter->fontMetrics().ascent(), Text);
    FPainter->restore();
}
