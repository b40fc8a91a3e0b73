#pragma once
// The Script menu's commands and their neighbours: script files and JavaScript blocks, small
// JavaScript and PHP wrappings, include and require, HTML turned into PHP output statements, the
// PHP reference, the PHP syntax check and formatter, the hosted-library and server-variable
// pickers, the AI prompt requests and the coding-agent sessions, spelling and HTML Tidy.
//
// The texts they write are built by the functions below, so that they can be read as tables;
// the dialogs and tools come from the document tools (authoring.h) and the assistants
// (featureservices.h).
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QRadioButton;
class TDataActions;
class TLarkwell;

// Connects the commands; the names connected.
QStringList ConnectScriptCommands(TDataActions& Actions, TLarkwell& Window);

// The tag Insert Script File writes for a chosen file: RelativePath (forward slashes) in "src"
// ("href" in an SVG document); type "text/vbscript" for a VBScript file (FileDocType 5);
// otherwise, unless the document is HTML 5 and not SVG, type "text/javascript" for a JavaScript
// file (FileDocType 4) or an empty type.
QString ScriptFileTag(const QString& RelativePath, int FileDocType, bool Svg, bool Html5);
// The bare tag Insert Script File writes while Shift is held.
QString BareScriptTag(bool Html5);
// The opening and closing texts Insert JavaScript wraps the selection in.
void JavaScriptBlockTexts(bool Svg, bool Html5, bool Xhtml, QString& Open, QString& Close);
// "<?php" or "<?" by the "PHPTag" setting.
QString PhpOpenTag(bool LongTag);
// The texts Include File and Require File wrap the selection in; in HTML code a PHP tag round
// them.
void IncludeTexts(bool Require, bool HtmlCode, bool LongTag, QString& Open, QString& Close);
// Text as PHP output statements: "print" or "echo" (Echo), the whole text in one statement or
// (EachLine) one per line, each ending in a newline escape but the last; in HTML code inside a
// PHP tag.
QString HtmlToPhpText(const QString& Text, bool Echo, bool EachLine, bool HtmlCode, bool LongTag);
// Where the PHP reference opens: PHPDoc as it is when it is a web address or a ".chm" file,
// else its "index.html" (a local copy of the manual in a folder).
QString PhpReferenceLocation(const QString& PHPDoc);

// The HTML to PHP dialog: the output method and style.
class TfmConvertHTML : public QDialog {
    Q_OBJECT
public:
    explicit TfmConvertHTML(QWidget* Parent = nullptr);
    QRadioButton* rbPrint;
    QRadioButton* rbEcho;
    QRadioButton* rbBlock;
    QRadioButton* rbLine;
};
