#include "peer/discovery/InstanceName.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace quillfern::peer {

QString fitInstanceName(const QString &name)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype fitting = 0;
    qsizetype bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next != -1; next = characters.toNextBoundary()) {
        bytes += QStringView(name).sliced(fitting, next - fitting).toUtf8().size();
        if (bytes > maxInstanceNameBytes) {
            break;
        }
        fitting = next;
    }
    return name.left(fitting);
}

} // namespace quillfern::peer
