#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// Reads one named section from an ELF file of this machine's word size and byte
// order. Every offset and size from the file is checked against the file's length
// before it is used, so a truncated or damaged file gives nothing rather than a
// read past its end.
class CElfSectionReader {
public:
    // nullopt when the file cannot be read, is not such an ELF file, has no such
    // section, or the section is larger than maxSize.
    static std::optional<QByteArray> ReadSection(const QString& path, std::string_view name, qint64 maxSize);
};
