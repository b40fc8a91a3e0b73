#pragma once
// The vendor-prefix tool: rewrites a style sheet so that every property that needs prefixed
// variants has them, old non-standard names give way to the standard one, values that need
// prefixed alternatives get extra declarations and property names inside values follow their
// declaration's prefix. Driven by the data file "prefixizer.ini". Pure functions of their
// arguments; the text keeps its own line breaks and its final break.
#include "language/stylesheet.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

enum TPropertyManipulationAction { pmaAdd, pmaDelete, pmaChange };

// One edit of a rule.
struct TPropertyInsertPos {
    int Position = 0;
    // Added declarations go before the declaration at Position, or after the value ending there.
    bool AddedBeforeProperty = true;
    TPropertyManipulationAction Action = pmaAdd;
    int DeleteLength = 0;
    QString ChangeToValue;
    QString MainPropertyName;
    QString MainPropertyValue;
    QString MainPropertyColumnSeparator;
    QStringList NewProperties;
    QStringList NewValues;
};

// The data file's sections, as "section" -> ordered (key, value) pairs.
using TPrefixIni = QHash<QString, std::vector<std::pair<QString, QString>>>;
TPrefixIni ReadPrefixIni(const QString& FileName);

// Where gradients are brought in step: called once per rule after its declarations, with the
// rule, the gradient name lists ("linear-gradient" and its variants ...), the declarations whose
// section asks for "%gradient", and the "%units" section; it appends its edits. The tool makes
// no gradient edits without it.
using TPrefixGradientStep =
    std::function<void(const TStyleSelector& Rule, const std::vector<QStringList>& GradientLists,
                       const std::vector<const TCSSProperty*>& Declarations, const TPrefixIni& Ini,
                       std::vector<TPropertyInsertPos>& Edits)>;

// The gradient step the tool runs by default: the gradients of each declaration whose section
// asks for "%gradient" are read in every function name of the lists; a variant that differs
// from the standard gradient of its property is rewritten from it ("pmaChange"), and each
// variant missing from the rule is added beside the gradient it is made from.
void PrefixizeGradients(const TStyleSelector& Rule, const std::vector<QStringList>& GradientLists,
                        const std::vector<const TCSSProperty*>& Declarations, const TPrefixIni& Ini,
                        std::vector<TPropertyInsertPos>& Edits);

// PrefixFile: the full path of "prefixizer.ini". ColorsFile is not read.
void PrefixizeCss(const QString& Text, const QString& PrefixFile, const QString& ColorsFile,
                  QString& Result);
// The same over each <style> element of a markup text.
void PrefixizeStyleAttributes(const QString& Text, const QString& PrefixFile,
                              const QString& ColorsFile, QString& Result);
// The tool with its data already read, and the gradient step.
QString PrefixizeCssWith(const QString& Text, const TPrefixIni& Ini,
                         const TPrefixGradientStep& Gradients);
