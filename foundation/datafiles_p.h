#pragma once
// Internal to the foundation library: the on-disk text form shared by the data files and the
// settings store.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"

// How a data file was stored, so that rewriting it keeps its encoding and line breaks. No
// encoding means a new file: UTF-8 without byte-order mark.
struct TDataTextForm {
    TEncodingPtr Encoding;
    QString LineBreak = QStringLiteral("\n");
};

// Splits decoded text into lines at CR LF, LF or CR; a final line break ends the last line
// rather than starting an empty one. The first break found becomes Form.LineBreak.
QStringList SplitDataLines(const QString& Text, TDataTextForm& Form);

// Text with every line break (CR LF, CR, LF) replaced by a blank: a line break inside a written
// name or value would split its line, or even start a section.
QString OneDataLine(const QString& Text);

// Decodes file bytes. Without Form.Encoding: a byte-order mark decides, then the UTF-8 test,
// else the legacy code page; a file of plain ASCII counts as UTF-8. With it: the bytes are read
// in that encoding, a leading mark of its own skipped. Form.Encoding receives what was used; a
// leading U+FEFF is never part of the text.
QString DecodeDataText(const QByteArray& Bytes, TDataTextForm& Form);

// Reads FileName and decodes it as DecodeDataText does. A missing file gives empty text and
// leaves Form alone; a file that is there but cannot be read, is not a regular file (a named
// pipe is never opened) or is over the load limit gives false with Error set.
bool ReadDataText(const QString& FileName, TDataTextForm& Form, QString& Text, QString& Error);

// Encodes text in Form.Encoding (UTF-8 without mark when none), preceded by its mark. Text that
// a detected code page cannot hold is written as UTF-8 instead (Form is updated), so that
// nothing is lost; with Strict the result is then false and nothing is encoded.
bool EncodeDataText(const QString& Text, TDataTextForm& Form, QByteArray& Bytes,
                    bool Strict = false);

// Typed values as the data and settings files hold them. Integers are decimal; "0x" followed by
// hexadecimal digits (up to 32 bits, taken as signed) also reads. Floats, dates and times are
// written in one locale-independent form ("." decimals, "yyyy-MM-dd", "HH:mm:ss" with ".zzz"
// only when there are milliseconds) and read in it, and in the older locale forms where those
// are unambiguous. A text that does not convert gives false.
QString FloatToStoreText(double Value);
bool StoreTextToFloat(const QString& Text, double& Value);
QString DateToStoreText(const QDate& Value);
QString TimeToStoreText(const QTime& Value);
QString DateTimeToStoreText(const QDateTime& Value);
bool StoreTextToDate(const QString& Text, QDate& Value);
bool StoreTextToTime(const QString& Text, QTime& Value);
bool StoreTextToDateTime(const QString& Text, QDateTime& Value);
