#include "peer/link/ServerIdentity.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace quillfern::peer {

namespace {

template <typename T, auto free>
struct OpenSslDeleter {
    void operator()(T *object) const { free(object); }
};
template <typename T, auto free>
using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<T, free>>;
using KeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using CertificatePtr = OpenSslPtr<X509, X509_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using BignumPtr = OpenSslPtr<BIGNUM, BN_free>;
using ExtensionPtr = OpenSslPtr<X509_EXTENSION, X509_EXTENSION_free>;

// Long enough never to be the reason a phone stops trusting us; phones pin
// the certificate itself rather than trusting its dates.
constexpr long validityDays = 20 * 365;
// Phones whose clock runs a little behind must still accept a new identity.
constexpr long backdatedSeconds = 24 * 60 * 60;
// A key and a certificate take about 1 KiB; anything far larger is not ours.
constexpr off_t maxIdentityFileBytes = 64 * 1024;

// Key material, wiped before its memory is given back.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t size)
        : m_bytes(size)
    {
    }
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;
    SecretBuffer &operator=(SecretBuffer &&other) noexcept
    {
        wipe();
        m_bytes.swap(other.m_bytes);
        std::swap(m_used, other.m_used);
        return *this;
    }
    ~SecretBuffer() { wipe(); }

    char *data() { return m_bytes.data(); }
    const char *data() const { return m_bytes.data(); }
    std::size_t capacity() const { return m_bytes.size(); }
    std::size_t size() const { return m_used; }
    void setSize(std::size_t used) { m_used = used; }

private:
    void wipe() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }

    std::vector<char> m_bytes;
    std::size_t m_used = 0;
};

// The first error OpenSSL queued, as text; the queue is left empty.
QString openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("no detail from OpenSSL");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// Never asks for a passphrase: an encrypted key is simply not one of ours.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A new key and its certificate in PEM, in memory that is wiped when freed.
BioPtr makeIdentityPem(QString *error)
{
    const auto failed = [error](const char *step) {
        *error = QStringLiteral("cannot make a new identity (%1): %2").arg(QLatin1String(step), openSslError());
        return BioPtr();
    };

    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return failed("key");
    const CertificatePtr certificate(X509_new());
    const BignumPtr serial(BN_new());
    if (!certificate || !serial)
        return failed("allocation");
    // RFC 5280 wants a positive serial of at most 20 bytes; 127 random bits
    // keep two identities made on one machine apart.
    if (X509_set_version(certificate.get(), X509_VERSION_3) != 1
        || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1
        || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) == nullptr)
        return failed("serial number");
    if (X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -backdatedSeconds) == nullptr
        || X509_time_adj_ex(X509_getm_notAfter(certificate.get()), validityDays, 0, nullptr) == nullptr)
        return failed("validity");
    X509_NAME *name = X509_get_subject_name(certificate.get());
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quillfern"), -1,
                                   -1, 0)
            != 1
        || X509_set_issuer_name(certificate.get(), name) != 1 || X509_set_pubkey(certificate.get(), key.get()) != 1)
        return failed("names");
    // No key usage extension: one without certificate signing would stop
    // verifiers from seeing the certificate as signed by itself.
    if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(certificate.get(), NID_subject_key_identifier, "hash"))
        return failed("extensions");
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return failed("signature");

    BioPtr pem(BIO_new(BIO_s_secmem()));
    if (!pem || PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(pem.get(), certificate.get()) != 1)
        return failed("PEM");
    return pem;
}

bool writeAll(int fd, const char *data, std::size_t size, QString *error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *error = QStringLiteral("cannot write the identity: %1").arg(qt_error_string(errno));
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes a new identity to a private temporary file and links it into place,
// so that nobody ever sees a half-written identity and, when two instances
// start at once, both end up using the one that was linked first.
bool createIdentityFile(const QString &path, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder for the identity %1").arg(path);
        return false;
    }
    const BioPtr pem = makeIdentityPem(error);
    if (!pem)
        return false;
    char *pemData = nullptr;
    const long pemSize = BIO_get_mem_data(pem.get(), &pemData);
    if (pemSize <= 0 || pemData == nullptr) {
        *error = QStringLiteral("cannot make a new identity: %1").arg(openSslError());
        return false;
    }

    QByteArray temporaryPath = QFile::encodeName(path) + ".XXXXXX";
    // mkostemp creates the file with mode 0600 whatever the umask.
    const int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot create the identity %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    const auto removeTemporary = qScopeGuard([&] { ::unlink(temporaryPath.constData()); });
    bool stored = writeAll(fd, pemData, static_cast<std::size_t>(pemSize), error);
    if (stored && ::fsync(fd) != 0) {
        *error = QStringLiteral("cannot write the identity %1: %2").arg(path, qt_error_string(errno));
        stored = false;
    }
    if (::close(fd) != 0 && stored) {
        *error = QStringLiteral("cannot write the identity %1: %2").arg(path, qt_error_string(errno));
        stored = false;
    }
    if (!stored)
        return false;
    if (::link(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create the identity %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    return true;
}

enum class FileRead { read, missing, failed };

FileRead readIdentityFile(const QString &path, SecretBuffer &contents, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return FileRead::missing;
        *error = errno == ELOOP ? QStringLiteral("the identity %1 is a symbolic link, which is not accepted").arg(path)
                                : QStringLiteral("cannot open the identity %1: %2").arg(path, qt_error_string(errno));
        return FileRead::failed;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        *error = QStringLiteral("cannot examine the identity %1: %2").arg(path, qt_error_string(errno));
        return FileRead::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = QStringLiteral("the identity %1 is not a regular file").arg(path);
        return FileRead::failed;
    }
    if (status.st_uid != ::geteuid()) {
        *error =
            QStringLiteral("the identity %1 belongs to another user; delete it so that a new one is made").arg(path);
        return FileRead::failed;
    }
    if ((status.st_mode & 077) != 0) {
        *error = QStringLiteral("the identity %1 may be read or changed by other users (mode %2). If nobody else "
                                "could have read it, run chmod 600 on it; otherwise delete it so that a new one is "
                                "made and pair the phones again")
                     .arg(path)
                     .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
        return FileRead::failed;
    }
    if (status.st_size > maxIdentityFileBytes) {
        *error = QStringLiteral("the identity %1 is too large to be one").arg(path);
        return FileRead::failed;
    }

    SecretBuffer buffer(static_cast<std::size_t>(status.st_size));
    std::size_t used = 0;
    while (used < buffer.capacity()) {
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.capacity() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = QStringLiteral("cannot read the identity %1: %2").arg(path, qt_error_string(errno));
            return FileRead::failed;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    buffer.setSize(used);
    contents = std::move(buffer);
    return FileRead::read;
}

std::optional<ServerIdentity> parseIdentity(const SecretBuffer &pem, const QString &path, QString *error)
{
    const auto failed = [&](const QString &what) {
        *error = QStringLiteral("the identity %1 %2; delete it so that a new one is made").arg(path, what);
        ERR_clear_error();
        return std::nullopt;
    };

    const BioPtr keyInput(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const BioPtr certificateInput(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!keyInput || !certificateInput)
        return failed(QStringLiteral("cannot be read: %1").arg(openSslError()));
    const KeyPtr key(PEM_read_bio_PrivateKey(keyInput.get(), nullptr, noPassphrase, nullptr));
    const CertificatePtr certificate(PEM_read_bio_X509(certificateInput.get(), nullptr, noPassphrase, nullptr));
    if (!key || !certificate)
        return failed(QStringLiteral("does not hold a private key and a certificate"));
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        return failed(QStringLiteral("holds a key that does not match its certificate"));

    // Qt is handed the key as PKCS#8 whatever form the file used, from memory
    // that is wiped when freed.
    const BioPtr keyPem(BIO_new(BIO_s_secmem()));
    if (!keyPem || PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return failed(QStringLiteral("holds a key that cannot be used: %1").arg(openSslError()));
    char *keyData = nullptr;
    const long keySize = BIO_get_mem_data(keyPem.get(), &keyData);
    const QSslKey privateKey(QByteArray::fromRawData(keyData, keySize), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);

    const int derSize = i2d_X509(certificate.get(), nullptr);
    if (derSize <= 0)
        return failed(QStringLiteral("holds a certificate that cannot be used: %1").arg(openSslError()));
    QByteArray der(derSize, Qt::Uninitialized);
    auto *derCursor = reinterpret_cast<unsigned char *>(der.data());
    if (i2d_X509(certificate.get(), &derCursor) != derSize)
        return failed(QStringLiteral("holds a certificate that cannot be used: %1").arg(openSslError()));
    const QSslCertificate sslCertificate(der, QSsl::Der);

    if (privateKey.isNull() || sslCertificate.isNull())
        return failed(QStringLiteral("does not hold an ECDSA key and certificate"));
    return ServerIdentity{sslCertificate, privateKey};
}

} // namespace

std::optional<ServerIdentity> loadOrCreateServerIdentity(const QString &path, QString *error)
{
    SecretBuffer contents(0);
    FileRead outcome = readIdentityFile(path, contents, error);
    if (outcome == FileRead::missing) {
        if (!createIdentityFile(path, error))
            return std::nullopt;
        outcome = readIdentityFile(path, contents, error);
    }
    if (outcome != FileRead::read) {
        if (outcome == FileRead::missing)
            *error = QStringLiteral("the identity %1 disappeared while it was being made").arg(path);
        return std::nullopt;
    }
    return parseIdentity(contents, path, error);
}

QString certificateFingerprint(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace quillfern::peer
