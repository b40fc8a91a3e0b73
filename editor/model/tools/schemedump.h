#pragma once
// Text dumps of what a scheme makes of a text: its compile messages, then one line per text
// line with the styled runs (by style name) and the state at the line end. Shared by the
// scheme-dump tool and the reference-output tests.
#include "editor/model/easyparser.h"

#include <QString>
#include <QStringList>

// Splits a text into lines at CR LF, LF or CR; a final line break ends the last line.
QStringList SchemeDumpSplitLines(const QString& Text);

// Reads a scheme file (UTF-8) into Parser; returns false when the file cannot be read.
bool SchemeDumpLoad(TEasyParser& Parser, const QString& FileName, QString* Error = nullptr);

// Names of states and tokens, with the numbers for ones the scheme does not declare.
QString SchemeDumpStateName(const TEasyParser& Parser, int State);
QString SchemeDumpTokenName(const TEasyParser& Parser, int Token);

// The end state of a line as text: the state name and, when present, the save state, the
// save-state stack, the open heredoc and the JSX stacks.
QString SchemeDumpLineState(const TEasyParser& Parser, const TEasyParserLineState& State);

// The whole dump of Lines highlighted with Parser from its initial state.
QString SchemeDump(const TEasyParser& Parser, const QStringList& Lines);
