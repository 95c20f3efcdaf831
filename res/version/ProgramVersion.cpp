#include "res/version/ProgramVersion.h"

#include "res/version/ElfSectionReader.h"
#include "res/version/ProgramVersionTexts.h"
#include "res/version/VersionBlock.h"

#include <array>

namespace {

// A real block is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxBlockSize = 64 * 1024;

constexpr std::vector<std::uint8_t> BuildProgramBlock() {
    return VersionBlock::Builder().Build({CProgramVersion::kLanguage,
                                          CProgramVersion::kCodePage,
                                          {
                                              {"CompanyName", TOLVANE_VERSION_COMPANY_NAME},
                                              {"FileDescription", TOLVANE_VERSION_FILE_DESCRIPTION},
                                              {"FileVersion", TOLVANE_VERSION_FILE_VERSION},
                                              {"InternalName", TOLVANE_VERSION_INTERNAL_NAME},
                                              {"LegalCopyright", TOLVANE_VERSION_LEGAL_COPYRIGHT},
                                              {"OriginalFilename", TOLVANE_VERSION_INTERNAL_NAME},
                                              {"ProductName", TOLVANE_VERSION_PRODUCT_NAME},
                                              {"ProductVersion", TOLVANE_VERSION_PRODUCT_VERSION},
                                          }});
}

constexpr std::size_t kBlockSize = BuildProgramBlock().size();

constexpr std::array<std::uint8_t, kBlockSize> MakeBlockArray() {
    const std::vector<std::uint8_t> block = BuildProgramBlock();
    std::array<std::uint8_t, kBlockSize> bytes{};
    for (std::size_t i = 0; i < kBlockSize; ++i)
        bytes[i] = block[i];
    return bytes;
}

// Kept even though no code reads it through memory: the About box reads the file.
[[gnu::used, gnu::section(".tolvane_version")]] alignas(
    4) const std::array<std::uint8_t, kBlockSize> g_programVersionBlock = MakeBlockArray();

} // namespace

std::optional<QByteArray> CProgramVersion::ReadFromExecutable(const QString& path) {
    return CElfSectionReader::ReadSection(path, kSectionName, kMaxBlockSize);
}

std::span<const std::uint8_t> CProgramVersion::EmbeddedBlock() {
    return g_programVersionBlock;
}
