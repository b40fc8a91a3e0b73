#pragma once
// What the block-word and folding tests share: the program's highlighters (its data module
// reading the rule files of the source tree's data/, which is the program folder for the
// tests), an editor over a document of a given type with its block words registered, and the
// fold marks of a document written out as text.
#include "documents/blockwords.h"
#include "documents/foldregions.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The program folder is the source tree; the settings store is a temporary file. One data
// module for the tests of a suite.
class BlockFoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Store = std::make_unique<QTemporaryDir>();
        SavedRegistry = RegistryFileName;
        RegistryFileName = Store->filePath(QStringLiteral("registry.dat"));
        PortableMode = false;
        SetProgramFolder(SourceFolder());
        ResetGlobalSettings();
        Dm = std::make_unique<TDataMain>();
    }
    static void TearDownTestSuite() {
        Dm.reset();
        SetProgramFolder(QString());
        RegistryFileName = SavedRegistry;
        ResetGlobalSettings();
        Store.reset();
    }
    void SetUp() override { SetProgramFolder(SourceFolder()); }

    static QString SourceFolder() {
        return QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + QLatin1Char('/');
    }
    // One of the program's highlighters ("PHPParser" ...), its rules read.
    static TEasyEditorParser* Parser(const char* Name) {
        TEasyEditorParser* p = Dm->ParserByName(QString::fromLatin1(Name));
        EXPECT_NE(p, nullptr) << Name;
        Dm->InitParserScript(p);
        return p;
    }

    static inline std::unique_ptr<TDataMain> Dm;
    static inline std::unique_ptr<QTemporaryDir> Store;
    static inline QString SavedRegistry;
};

inline constexpr TBlockWordSettings AllOn{true, true, true};
inline constexpr TBlockWordSettings FoldOnly{false, false, true};

// An editor over Text with the block words of DocType registered (the specification "HTML 5"
// for markup) and the whole text highlighted; hidden lines allowed.
struct TBlockDoc {
    TEasyEdit Edit;
    TBlockDoc(TEasyEditorParser* Parser, int DocType, const QString& Text,
              const TBlockWordSettings& Settings = AllOn) {
        Edit.resize(400, 300);
        TEasyEditorOptions2 o2 = Edit.Options2();
        o2.Include(eoHighlightSpecialWords);
        o2.Include(eoCodeCollapseSpecialWords);
        Edit.SetOptions2(o2);
        TEasySourceOptions o = Doc().Options();
        o.Include(srAllowHiddenLines);
        Doc().SetOptions(o);
        Edit.SetParser(Parser);
        Edit.Lines().SetText(Text);
        bool created = false;
        CreateSpecialWords(Doc(), DocType, Settings, QStringLiteral("HTML 5"), created);
        EXPECT_TRUE(created);
    }
    ~TBlockDoc() { Edit.SetParser(nullptr); }
    TCustomEasyEditSource& Doc() { return *Edit.EditSource(); }
    TEasyStrings& Lines() { return Edit.Lines(); }
};

// The lines of a text joined with LF.
inline QString Text(std::initializer_list<const char*> Lines) {
    QStringList out;
    for (const char* l : Lines)
        out << QString::fromUtf8(l);
    return out.join(u'\n');
}

// The fold marks of every line, blank-separated: "+" a closed and "-" an open fold start, then
// the line's level when it is a body line ("." when not), then "h" when the line is not shown.
// "-. 2 2h" reads: line 0 starts an open region, lines 1 and 2 are its body at level 2, and
// line 2 is hidden.
inline std::string FoldMarks(const TEasyStrings& S) {
    QStringList out;
    for (int i = 0; i < S.Count(); ++i) {
        QString m;
        if (S.GetCollapsed(i))
            m += u'+';
        else if (S.GetExpanded(i))
            m += u'-';
        m += S.GetVisible(i) ? QStringLiteral(".") : QString::number(S.GetHiddenLevel(i));
        // A level outside every body is a mark left behind.
        if (S.GetVisible(i) && S.GetHiddenLevel(i) != 0)
            m += u'!' + QString::number(S.GetHiddenLevel(i));
        if (!S.GetLineVisible(i))
            m += u'h';
        out << m;
    }
    return out.join(u' ').toStdString();
}
