#include "ui/controls/FaceFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QStringList>

namespace {
const QStringList& WindowsFaces() {
    static const QStringList faces = {
        QStringLiteral("メイリオ"),        QStringLiteral("Meiryo"),         QStringLiteral("MS UI Gothic"),
        QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),     QStringLiteral("MS Sans Serif"),
        QStringLiteral("MS Shell Dlg"),    QStringLiteral("MS Shell Dlg 2"),
    };
    return faces;
}

QString InstalledJapaneseFace() {
    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic", "VL Gothic"}) {
        if (families.contains(QString::fromLatin1(wanted)))
            return QString::fromLatin1(wanted);
    }
    return QStringLiteral("Sans Serif");
}
} // namespace

void InstallFaceSubstitutes() {
    static const bool installed = [] {
        const QString target = InstalledJapaneseFace();
        for (const QString& face : WindowsFaces())
            QFont::insertSubstitution(face, target);
        return true;
    }();
    (void)installed;
}

QString ResolvedFace(const QString& face) {
    InstallFaceSubstitutes();
    // Every Windows face is substituted by the same family: that family, when
    // installed, is what each of them comes out as.
    static const QString japanese = [] {
        const QString target = InstalledJapaneseFace();
        if (QFontDatabase::families().contains(target))
            return target;
        // A generic name ("Sans Serif") is itself a search: the one it ends in.
        return QFontInfo(QFont(target)).family();
    }();
    if (WindowsFaces().contains(face))
        return japanese;
    return face;
}

QFont FaceFont(const QString& face, int cellHeight, QFont::Weight weight) {
    // Searching for the pixel size is a handful of font look-ups; remember the answer.
    static QHash<QString, int> pixelSizes;
    const QString key = face + QLatin1Char('/') + QString::number(cellHeight) + QLatin1Char('/') +
                        QString::number(static_cast<int>(weight));
    QFont font(ResolvedFace(face));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::NoAntialias);
    auto found = pixelSizes.constFind(key);
    if (found != pixelSizes.constEnd()) {
        font.setPixelSize(*found);
        return font;
    }
    int size = cellHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    font.setPixelSize(size);
    pixelSizes.insert(key, size);
    return font;
}
