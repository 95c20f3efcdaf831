#include "ui/picker/SkinBitmaps.h"

#include <QHash>
#include <QString>

QImage SkinBitmap(int id) {
    static QHash<int, QImage> cache;
    auto found = cache.constFind(id);
    if (found != cache.constEnd())
        return *found;
    QImage image(QStringLiteral(":/picker/%1.bmp").arg(id));
    cache.insert(id, image);
    return image;
}
