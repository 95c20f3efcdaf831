#include "res/main/MainResources.h"

QIcon MainResources::ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/res/main/128-%1.png").arg(size), QSize(size, size));
    return icon;
}
