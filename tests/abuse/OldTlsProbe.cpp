/*
 * Makes one blocking TLS connection to a loopback port with a client pinned to a single protocol
 * version and reports how far it got. Context, socket and connection each have an owner that frees
 * them on every return, in reverse order of creation, so the connection goes before the descriptor
 * it uses.
 */
#include "OldTlsProbe.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>

namespace quillfern::abuse {

namespace {

struct ContextFree {
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
struct ConnectionFree {
    void operator()(SSL *connection) const { SSL_free(connection); }
};

class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

QString lastErrorText()
{
    char text[256] = {};
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
    // Peeking leaves the error queued; once cleared, it cannot turn up as the reason for a later
    // failure on this thread.
    ERR_clear_error();
    return QString::fromLatin1(text);
}

} // namespace

HandshakeResult tryHandshake(quint16 port, int tlsVersion)
{
    HandshakeResult result;
    const std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        result.failure = lastErrorText();
        return result;
    }
    SSL_CTX_set_security_level(context.get(), 0);
    // One version as both floor and ceiling: with TLS1_1_VERSION, neither 1.0 nor 1.2 can be
    // negotiated instead.
    SSL_CTX_set_min_proto_version(context.get(), tlsVersion);
    SSL_CTX_set_max_proto_version(context.get(), tlsVersion);
    SSL_CTX_set_cipher_list(context.get(), "ALL:@SECLEVEL=0");

    const Descriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A desktop that neither answers nor closes fails the probe rather than
    // hanging it.
    const timeval patience{5, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // A failed socket() is caught here too; setsockopt on -1 merely fails.
    if (socket.get() < 0
        || ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        result.failure = QStringLiteral("cannot connect");
        return result;
    }
    const std::unique_ptr<SSL, ConnectionFree> connection(SSL_new(context.get()));
    // SSL_set_fd does not take over the descriptor, so closing it stays with Descriptor.
    SSL_set_fd(connection.get(), socket.get());
    result.established = SSL_connect(connection.get()) == 1;
    // Zero bytes written means OpenSSL gave up before any hello left.
    result.helloSent = BIO_number_written(SSL_get_wbio(connection.get())) > 0;
    if (!result.established) {
        result.failure = lastErrorText();
    }
    return result;
}

} // namespace quillfern::abuse
