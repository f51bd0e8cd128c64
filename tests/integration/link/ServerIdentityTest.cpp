/*
 * Checks, against real files in a temporary folder, that loading a server identity makes one when
 * the file is missing and gives the same one back later. The cases go through the fixture's
 * load(), which fills a shared error text that the assertions print or search for advice to the
 * user. Some cases first let load() make a good file and then spoil its access; others put
 * something else at the path beforehand. The certificate and its fingerprint are checked on a
 * freshly made identity.
 */
#include "peer/link/ServerIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillfern::peer {
namespace {

class ServerIdentityTest : public ::testing::Test {
protected:
    // Clears the error first, so that text from an earlier refusal in the same test cannot satisfy
    // the next check.
    std::optional<ServerIdentity> load()
    {
        error.clear();
        return loadOrCreateServerIdentity(path, &error);
    }

    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100600 becomes 0600.
    mode_t modeOfFile() const
    {
        struct stat status{};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mode & 07777;
    }

    // Declared before path, whose initialiser reads it.
    QTemporaryDir folder;
    // In a folder that does not exist yet, as on a first start.
    QString path = folder.filePath(QStringLiteral("quillfern/identity.pem"));
    QString error;
};

TEST_F(ServerIdentityTest, FirstStartMakesAPrivateIdentityThatLaterStartsReuse)
{
    // Even a umask that takes nothing away must not make the file readable.
    const mode_t previousMask = ::umask(0);
    const auto made = load();
    ::umask(previousMask);
    // Checked only once the umask is back, since a failing ASSERT leaves the test and would leave
    // the whole process with umask 0.
    ASSERT_TRUE(made) << error.toStdString();

    EXPECT_EQ(modeOfFile(), 0600u);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"identity.pem"});
    const auto again = load();
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->certificate, made->certificate);
    EXPECT_EQ(certificateFingerprint(again->certificate), certificateFingerprint(made->certificate));
}

TEST_F(ServerIdentityTest, CertificateIsASelfSignedP256OneForQuillfern)
{
    const auto identity = load();
    ASSERT_TRUE(identity) << error.toStdString();
    const QSslCertificate &certificate = identity->certificate;

    EXPECT_EQ(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{"Quillfern"});
    EXPECT_TRUE(certificate.isSelfSigned());
    EXPECT_EQ(certificate.publicKey().algorithm(), QSsl::Ec);
    EXPECT_EQ(certificate.publicKey().length(), 256);
    EXPECT_EQ(identity->privateKey.algorithm(), QSsl::Ec);
    EXPECT_LE(certificate.effectiveDate(), QDateTime::currentDateTimeUtc());
    EXPECT_GE(certificate.expiryDate(), QDateTime::currentDateTimeUtc().addYears(10));
    EXPECT_TRUE(certificate.toText().contains(QStringLiteral("ecdsa-with-SHA256")));
}

TEST_F(ServerIdentityTest, FingerprintIsTheSha256OfTheCertificateInHexPairs)
{
    const auto identity = load();
    ASSERT_TRUE(identity) << error.toStdString();
    const QString fingerprint = certificateFingerprint(identity->certificate);

    // 31 pairs with a colon and a last one without make 32 bytes in 95 characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")).match(fingerprint).hasMatch())
        << fingerprint.toStdString();
    const QByteArray digest = QCryptographicHash::hash(identity->certificate.toDer(), QCryptographicHash::Sha256);
    // Works on a copy because remove() changes the string in place; toHex() writes lower case,
    // hence toUpper().
    EXPECT_EQ(QString(fingerprint).remove(QLatin1Char(':')), QString::fromLatin1(digest.toHex().toUpper()));
}

TEST_F(ServerIdentityTest, FileOthersCanReachIsRefusedAndLeftAlone)
{
    ASSERT_TRUE(load()) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    file.close();

    // Each mode gives away something different: 0640 only reading by the group, 0604 only reading
    // by others, 0602 only writing by others.
    for (const mode_t mode : {0644u, 0640u, 0604u, 0660u, 0602u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_FALSE(load());
        EXPECT_TRUE(error.contains(QStringLiteral("chmod 600"))) << error.toStdString();
        // A refusal must not quietly repair the mode either.
        EXPECT_EQ(modeOfFile(), mode);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), contents);
}

TEST_F(ServerIdentityTest, WhatIsNotAnIdentityIsRefusedWithAWayOut)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\nnot really\n-----END CERTIFICATE-----\n");
    file.close();
    // With the mode right, only the contents can be the reason for the refusal.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    EXPECT_FALSE(load());
    EXPECT_TRUE(error.contains(QStringLiteral("delete it"))) << error.toStdString();
}

TEST_F(ServerIdentityTest, SymbolicLinkIsRefused)
{
    const QString target = folder.filePath(QStringLiteral("elsewhere.pem"));
    // The target is a valid identity made by the same function, so only the link itself can be at
    // fault.
    ASSERT_TRUE(loadOrCreateServerIdentity(target, &error)) << error.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(QFile::link(target, path));

    EXPECT_FALSE(load());
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
}

TEST_F(ServerIdentityTest, FolderThatCannotBeMadeIsReported)
{
    // A plain file takes the name the folder needs, which stops even root from making it.
    QFile blocker(folder.filePath(QStringLiteral("quillfern")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(load());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace quillfern::peer
