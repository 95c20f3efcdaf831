#include "ui/dialogs/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

#include <mutex>

void InstallFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Japanese-capable first; the plain sans-serif catches machines without CJK fonts.
        const QStringList gothic{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                                 QStringLiteral("Sans Serif")};
        for (const char* face : {"メイリオ", "MS UI Gothic", "MS Shell Dlg", "MS Sans Serif"})
            QFont::insertSubstitutions(QString::fromUtf8(face), gothic);
    });
}
