#include "nm/NmValue.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace nm {

namespace {

template <class T> std::optional<T> Exactly(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// Container values arrive either demarshalled or as a QDBusArgument still to be read;
// the latter is read only when its signature is the expected one.
template <class T> std::optional<T> Container(const QVariant& value, const char* signature) {
    if (value.metaType() == QMetaType::fromType<T>())
        return value.value<T>();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature))
        return std::nullopt;
    return qdbus_cast<T>(argument);
}

} // namespace

std::optional<uint> UInt(const QVariant& value) {
    return Exactly<uint>(value);
}
std::optional<int> Int(const QVariant& value) {
    return Exactly<int>(value);
}
std::optional<qulonglong> UInt64(const QVariant& value) {
    return Exactly<qulonglong>(value);
}
std::optional<bool> Bool(const QVariant& value) {
    return Exactly<bool>(value);
}
std::optional<QString> String(const QVariant& value) {
    return Exactly<QString>(value);
}
std::optional<QByteArray> Bytes(const QVariant& value) {
    return Container<QByteArray>(value, "ay");
}

std::optional<QString> ObjectPath(const QVariant& value) {
    const std::optional<QDBusObjectPath> path = Exactly<QDBusObjectPath>(value);
    if (!path)
        return std::nullopt;
    return path->path() == QLatin1String("/") ? QString() : path->path();
}

std::optional<QStringList> ObjectPaths(const QVariant& value) {
    const std::optional<QList<QDBusObjectPath>> paths = Container<QList<QDBusObjectPath>>(value, "ao");
    if (!paths)
        return std::nullopt;
    QStringList result;
    result.reserve(paths->size());
    for (const QDBusObjectPath& path : *paths)
        result.append(path.path());
    return result;
}

std::optional<QStringList> Strings(const QVariant& value) {
    return Container<QStringList>(value, "as");
}

} // namespace nm
