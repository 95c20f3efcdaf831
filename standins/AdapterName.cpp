#include "standins/AdapterName.h"

#include <QRegularExpression>

std::optional<qsizetype> FindAdapter(const QString& name, const QStringList& interfaceNames) {
    static const QRegularExpression windowsName(QStringLiteral("^wi-fi(?: ([1-9][0-9]{0,3}))?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = windowsName.match(name);
    if (match.hasMatch()) {
        // "Wi-Fi 1" is not a name Windows gives; the first adapter is plain "Wi-Fi".
        const qsizetype number = match.captured(1).isEmpty() ? 1 : match.captured(1).toLongLong();
        if (number == 1 && !match.captured(1).isEmpty())
            return std::nullopt;
        if (number <= interfaceNames.size())
            return number - 1;
        return std::nullopt;
    }
    const qsizetype index = interfaceNames.indexOf(name);
    if (index >= 0)
        return index;
    return std::nullopt;
}
