#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The program's own version block. It is compiled into every program that links
// this class, in the ELF section kSectionName, and read back from the executable file.
class CProgramVersion {
public:
    static constexpr const char* kSectionName = ".tolvane_version";
    static constexpr std::uint16_t kLanguage = 0x0411; // Japanese
    static constexpr std::uint16_t kCodePage = 0x03a4; // 932

    // Reads the block afresh from the executable at path (normally "/proc/self/exe").
    static std::optional<QByteArray> ReadFromExecutable(const QString& path);

    // The block as compiled in; what the executable file should hold.
    static std::span<const std::uint8_t> EmbeddedBlock();
};
