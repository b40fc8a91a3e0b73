#pragma once
// The reference-output harness of highlighting, shared by the editor model's own samples and the
// shipped rule files' samples: each sample is highlighted with its scheme and compared with its
// reviewed dump (the format of tools/schemedump.h; CORVEL_REGENERATE=1 rewrites the dumps), and
// the consistency checks run on it: line by line from stored states equals the whole file, the
// run-by-run interface and the tokenizer agree with whole lines, CR LF and CR equal LF, and
// re-highlighting after edits equals highlighting from scratch.
//
// A test program instantiates the suite with its samples:
//     INSTANTIATE_TEST_SUITE_P(Samples, HighlightSample, ::testing::ValuesIn(MySamples()),
//                              HighlightSampleName);
#include "editor/model/easyparser.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct THighlightSample {
    QString Scheme;   // path of the rule file
    QString Input;    // path of the sample text
    QString Expected; // path of its reviewed dump
    // Called on every highlighter made from the scheme (for example to install a look-ahead).
    std::function<void(TEasyParser&)> Prepare;
};

void PrintTo(const THighlightSample& Sample, std::ostream* Os);
std::string HighlightSampleName(const ::testing::TestParamInfo<THighlightSample>& Info);

QString ReadTextFile(const QString& Path);

// A text highlighted line after line from the scheme's initial state.
struct THighlighted {
    std::vector<std::vector<TEasyTokenRun>> Runs;
    std::vector<TEasyParserLineState> Start; // state at the start of each line
    TEasyParserLineState End;
    int BudgetLine = 0; // first line (1-based) that used up its step budget, 0 when none
    int CappedLine = 0; // first line (1-based) where a rule hit its match limit, 0 when none
    QString CappedRule; // that rule's pattern
    qint64 Steps = 0;   // pattern steps of all lines
};

THighlighted HighlightAll(const TEasyParser& Parser, const QStringList& Lines);

// Every line again on its own from the state stored for it, as a document does after an edit:
// the first line (1-based) whose runs or end state differ from Whole, 0 when none.
int FirstLineByLineDifference(const TEasyParser& Parser, const QStringList& Lines,
                              const THighlighted& Whole);

class HighlightSample : public ::testing::TestWithParam<THighlightSample> {
protected:
    void SetUp() override;

    TEasyParser Parser;
    QString Text;
    QStringList Lines;
};
