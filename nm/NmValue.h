#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Typed reads of the values inside NetworkManager's a{sv} dictionaries. Each checks
// the value's D-Bus type first and gives none for any other: a reply of another shape
// must never reach a demarshaller that expects this one (qdbus_cast on the wrong
// signature crashes or never ends).
namespace nm {
std::optional<uint> UInt(const QVariant& value);
std::optional<int> Int(const QVariant& value);
std::optional<qulonglong> UInt64(const QVariant& value);
std::optional<bool> Bool(const QVariant& value);
std::optional<QString> String(const QVariant& value);
// "ay"
std::optional<QByteArray> Bytes(const QVariant& value);
// "o"; "/" (no object) as an empty string.
std::optional<QString> ObjectPath(const QVariant& value);
// "ao"
std::optional<QStringList> ObjectPaths(const QVariant& value);
// "as"
std::optional<QStringList> Strings(const QVariant& value);
} // namespace nm
