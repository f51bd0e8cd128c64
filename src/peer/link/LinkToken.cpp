#include "peer/link/LinkToken.h"

#include <QRandomGenerator>

#include <array>

namespace quillfern::peer {

QByteArray newLinkToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace quillfern::peer
