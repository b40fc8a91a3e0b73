#pragma once
// Parameter hint text as RTF fragments: a signature with the argument at the caret in bold, and
// for JavaScript a list of signatures, each with its description in grey. The caller wraps the
// fragment into the hint window's RTF document. Signature and description texts are plain text:
// their "\", "{" and "}" are escaped here, so a default value such as "\n" or a namespaced type
// shows as written and cannot break the hint.
#include <QString>

// Signature with the parameter at ParamIndex (from 0) in a bold group "{\b ...}". The group
// holds the parameter from just after the "(" or the previous comma up to and including its
// comma, or up to the ")" for the last one; line breaks and "[" "]" at its ends stay outside.
// Commas inside strings and nested brackets do not count. With a NamedParam (a blank, "$" and
// the argument's name for a PHP named argument) the parameter whose text holds it as a whole
// word is marked instead, whatever the index. Without a "(", with too few parameters or when no
// parameter holds the name, the signature comes back only escaped.
QString FormatParamHintRtf(const QString& Signature, int ParamIndex, const QString& NamedParam);

// Hint is a list of entries of two lines each, joined with CR LF: a signature and its
// description. The result is, per entry, the marked signature, CR LF and the description in a
// grey group; entries are separated by CR LF, a blank and CR LF. A missing description gives an
// empty grey group.
QString FormatJsHintRtf(const QString& Hint, int ParamIndex, const QString& NamedParam);
