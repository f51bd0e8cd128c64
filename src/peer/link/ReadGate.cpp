#include "peer/link/ReadGate.h"

#include <QIODevice>

namespace quillfern::peer {

ReadGate::ReadGate(QIODevice &socket)
    : m_socket(&socket)
{
}

void ReadGate::close()
{
    if (m_closed || !m_socket)
        return;
    m_closed = true;
    m_socket->blockSignals(true);
}

void ReadGate::open()
{
    if (!m_closed || !m_socket)
        return;
    m_closed = false;
    m_socket->blockSignals(false);
    // Data that arrived while closed raised no readyRead that anyone heard.
    emit m_socket->readyRead();
}

} // namespace quillfern::peer
