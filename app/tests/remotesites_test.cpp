// The remote sites the program keeps: read from the per-user store while the main window is
// made, so a site defined in an earlier run is there for the windows that connect.
#include "app/tests/programfixture.h"
#include "remote/ftpsettings.h"

#include <gtest/gtest.h>

namespace {

TFtpSite StoredSite(const QString& Name, const QString& Host, TFtpServerType Type) {
    TFtpSite site;
    site.Name = Name;
    site.Host = Host;
    site.Username = QStringLiteral("deploy");
    site.Password = QStringLiteral("s3cret|x");
    site.ServerType = Type;
    site.InitialDir = QStringLiteral("/var/www");
    site.CertSha256 = QStringLiteral("AB:CD");
    return site;
}

// An earlier run's sites, two of them differing only in letter case, written to the store the
// program reads before it is made.
const bool SitesStored = BeforeTestProgram([] {
    TFtpSettings earlier;
    earlier.Loaded = true;
    earlier.ListFilter = QStringLiteral("-a");
    earlier.FtpSites = {StoredSite(QStringLiteral("Web"), QStringLiteral("example.org"), fstSFTP),
                        StoredSite(QStringLiteral("web"), QStringLiteral("[::1]"), fstFTP)};
    SaveFtpSettings(earlier, false);
});

} // namespace

TEST(RemoteSites, AnEarlierRunsSitesAreThereWhenTheWindowIsMade) {
    ASSERT_TRUE(SitesStored);
    ASSERT_TRUE(FtpSettings.Loaded);
    EXPECT_EQ(FtpSettings.ListFilter, QStringLiteral("-a"));
    ASSERT_EQ(FtpSettings.FtpSites.size(), 2);
    const TFtpSite& sftp = FtpSettings.FtpSites[FindFtpSite(QStringLiteral("Web"), FtpSettings)];
    EXPECT_EQ(sftp.Host, QStringLiteral("example.org"));
    EXPECT_EQ(sftp.Password, QStringLiteral("s3cret|x"));
    EXPECT_EQ(sftp.ServerType, fstSFTP);
    EXPECT_EQ(sftp.Port, 22);
    EXPECT_EQ(sftp.CertSha256, QStringLiteral("AB:CD"));
    // The second site kept a name of its own instead of overwriting the first.
    const int other = FindFtpSite(QStringLiteral("web (1)"), FtpSettings);
    ASSERT_GE(other, 0) << FtpSettings.FtpSites[1].Name.toStdString();
    EXPECT_EQ(FtpSettings.FtpSites[other].Host, QStringLiteral("[::1]"));
}
