#include "res/version/ElfSectionReader.h"

#include <QFile>

#include <cstring>
#include <elf.h>
#include <link.h>
#include <vector>

namespace {

// A section-name table larger than this is not a table of ours to trust.
constexpr qint64 kMaxNameTableSize = 1 << 20;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeData = ELFDATA2LSB;
#else
constexpr unsigned char kNativeData = ELFDATA2MSB;
#endif
#if __SIZEOF_POINTER__ == 8
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif

// Reads [offset, offset + size) of the file, or nothing if any of it lies outside.
std::optional<QByteArray> ReadRange(QFile& file, quint64 offset, quint64 size) {
    const auto fileSize = static_cast<quint64>(file.size());
    if (offset > fileSize || size > fileSize - offset)
        return std::nullopt;
    if (!file.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    QByteArray bytes = file.read(static_cast<qint64>(size));
    if (static_cast<quint64>(bytes.size()) != size)
        return std::nullopt;
    return bytes;
}

template <typename T> T CopyOut(const QByteArray& bytes, std::size_t at = 0) {
    T value;
    std::memcpy(&value, bytes.constData() + at, sizeof(T));
    return value;
}

} // namespace

std::optional<QByteArray> CElfSectionReader::ReadSection(const QString& path, std::string_view name,
                                                         qint64 maxSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    const auto headerBytes = ReadRange(file, 0, sizeof(ElfW(Ehdr)));
    if (!headerBytes)
        return std::nullopt;
    const auto header = CopyOut<ElfW(Ehdr)>(*headerBytes);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass ||
        header.e_ident[EI_DATA] != kNativeData)
        return std::nullopt;
    // Extended section numbering (counts kept in section 0) is not used by our own files.
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 || header.e_shnum >= SHN_LORESERVE ||
        header.e_shstrndx >= header.e_shnum)
        return std::nullopt;

    const auto tableBytes = ReadRange(file, header.e_shoff, quint64{header.e_shnum} * sizeof(ElfW(Shdr)));
    if (!tableBytes)
        return std::nullopt;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), tableBytes->constData(), tableBytes->size());

    const ElfW(Shdr)& nameSection = sections[header.e_shstrndx];
    if (nameSection.sh_type != SHT_STRTAB || nameSection.sh_size > static_cast<quint64>(kMaxNameTableSize))
        return std::nullopt;
    const auto names = ReadRange(file, nameSection.sh_offset, nameSection.sh_size);
    if (!names)
        return std::nullopt;

    for (const ElfW(Shdr) & section : sections) {
        if (section.sh_name >= static_cast<quint64>(names->size()))
            continue;
        const char* sectionName = names->constData() + section.sh_name;
        const auto* terminator = static_cast<const char*>(
            std::memchr(sectionName, 0, static_cast<std::size_t>(names->size()) - section.sh_name));
        if (!terminator ||
            std::string_view(sectionName, static_cast<std::size_t>(terminator - sectionName)) != name)
            continue;
        if (section.sh_type == SHT_NOBITS || maxSize < 0 || section.sh_size > static_cast<quint64>(maxSize))
            return std::nullopt;
        return ReadRange(file, section.sh_offset, section.sh_size);
    }
    return std::nullopt;
}
