#include "foundation/stat_actions.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The stored text decoded the way any reader of "ActionStat" would: base64, then zlib.
QByteArray DecodeUsage(const QString& Text) {
    const QByteArray Packed = QByteArray::fromBase64(Text.toLatin1());
    QByteArray Bits(256, '\0');
    uLongf Size = uLongf(Bits.size());
    if (uncompress(reinterpret_cast<Bytef*>(Bits.data()), &Size,
                   reinterpret_cast<const Bytef*>(Packed.constData()),
                   uLong(Packed.size())) != Z_OK)
        return QByteArray("undecodable");
    Bits.truncate(qsizetype(Size));
    return Bits;
}

QByteArray BitsWith(std::initializer_list<int> Set) {
    QByteArray Bits(ActionStatBytes, '\0');
    for (int I : Set)
        Bits[I / 8] = char(quint8(Bits[I / 8]) | (1u << (I % 8)));
    return Bits;
}

class ActionUse : public ::testing::Test {
protected:
    void SetUp() override { TActionUse::ResetUsage(); }
    void TearDown() override { TActionUse::ResetUsage(); }
};

TEST_F(ActionUse, NothingCountedStoresEmptyText) {
    EXPECT_EQ(TActionUse::GetUsageString(), QString());
    for (const char* Name :
         {"", "actfilenew", "ACTFILENEW", "ActFileNew ", "ActUserTool2", "ActPluginSomething"})
        TActionUse::IncUsage(QString::fromLatin1(Name));
    EXPECT_EQ(TActionUse::GetUsageString(), QString());
}

TEST_F(ActionUse, FirstActionGivesOneLowBit) {
    TActionUse::IncUsage(QStringLiteral("ActFileNew"));
    const QString Once = TActionUse::GetUsageString();
    EXPECT_FALSE(Once.contains(u'\n'));
    EXPECT_EQ(DecodeUsage(Once), BitsWith({0}));

    // A second execution is not counted again: the stored text stays the same.
    TActionUse::IncUsage(QStringLiteral("ActFileNew"));
    EXPECT_EQ(TActionUse::GetUsageString(), Once);
}

TEST_F(ActionUse, BitsCollectAcrossActions) {
    for (const char* Name : {"ActProjectOpenFTP", "ActAbout", "ActSaveFileList", "ActPreviewIE"})
        TActionUse::IncUsage(QString::fromLatin1(Name));
    EXPECT_EQ(DecodeUsage(TActionUse::GetUsageString()), BitsWith({326, 67, 70, 114}));
}

// Every name of the table sets exactly its own bit; the table's order is the stored format.
TEST_F(ActionUse, EveryActionHasItsBit) {
    QFile File(QStringLiteral(CORVEL_TEST_DATA "/action_names.txt"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QStringList Names = QString::fromLatin1(File.readAll()).split(u'\n');
    ASSERT_GE(Names.size(), ActionStatCount);
    for (int I = 0; I < ActionStatCount; ++I) {
        TActionUse::ResetUsage();
        TActionUse::IncUsage(Names[I]);
        if (Names[I].isEmpty()) {
            // Retired entries have no name that could set them.
            EXPECT_EQ(TActionUse::GetUsageString(), QString()) << I;
            continue;
        }
        EXPECT_EQ(DecodeUsage(TActionUse::GetUsageString()), BitsWith({I}))
            << I << " " << Names[I].toStdString();
    }
}

} // namespace
