#pragma once

// The program's version information: one block of nodes, built at compile time and
// stored in the executable's ".tolvane_version" section, where the About box reads it.
//
// Node layout (integers little-endian; offsets and alignment count from the block start):
//   u16 length       bytes from the node's start to its last byte, children included
//   u16 valueLength  bytes of the value
//   u16 type         0: binary value, 1: text value (UTF-8 with its terminating zero)
//   key              UTF-8, zero-terminated, then zero bytes up to a 4-byte boundary
//   value            valueLength bytes, then zero bytes up to a 4-byte boundary
//   children         nodes up to `length`, each starting on a 4-byte boundary
//
// Tree:
//   "VS_VERSION_INFO"
//     "StringFileInfo"
//       "<language><code page>" as eight lower-case hex digits, e.g. "041103a4"
//         "FileDescription", "FileVersion", ... : text values
//     "VarFileInfo"
//       "Translation": binary, u16 language then u16 code page

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VersionBlock {

inline constexpr std::uint16_t kTypeBinary = 0;
inline constexpr std::uint16_t kTypeText = 1;
inline constexpr std::size_t kHeaderSize = 6;
inline constexpr std::size_t kAlignment = 4;
inline constexpr std::string_view kRootKey = "VS_VERSION_INFO";
inline constexpr std::string_view kStringFileInfo = "StringFileInfo";
inline constexpr std::string_view kVarFileInfo = "VarFileInfo";
inline constexpr std::string_view kTranslation = "Translation";

constexpr std::size_t AlignUp(std::size_t offset) {
    return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

// "%04x%04x" of language and code page: the string table's key.
constexpr std::string StringTableKey(std::uint16_t language, std::uint16_t codePage) {
    constexpr std::string_view digits = "0123456789abcdef";
    const std::uint32_t tag = (std::uint32_t{language} << 16) | codePage;
    std::string key(8, '0');
    for (int i = 0; i < 8; ++i)
        key[static_cast<std::size_t>(7 - i)] = digits[(tag >> (4 * i)) & 0xF];
    return key;
}

struct Field {
    std::string_view name;
    std::string_view value;
};

struct Strings {
    std::uint16_t language;
    std::uint16_t codePage;
    std::vector<Field> fields; // in the order they are stored
};

// Serialises the tree above. Usable at compile time, which is how the program's
// own block is made, and at run time by tests.
class Builder {
public:
    constexpr std::vector<std::uint8_t> Build(const Strings& strings) {
        m_out.clear();
        const std::size_t root = Open(kRootKey, {}, kTypeBinary);
        {
            const std::size_t stringInfo = Open(kStringFileInfo, {}, kTypeText);
            const std::size_t table = Open(StringTableKey(strings.language, strings.codePage), {}, kTypeText);
            for (const Field& field : strings.fields) {
                std::vector<std::uint8_t> text(field.value.begin(), field.value.end());
                text.push_back(0);
                Close(Open(field.name, text, kTypeText));
            }
            Close(table);
            Close(stringInfo);
        }
        {
            const std::size_t varInfo = Open(kVarFileInfo, {}, kTypeText);
            const std::vector<std::uint8_t> translation{static_cast<std::uint8_t>(strings.language & 0xFF),
                                                        static_cast<std::uint8_t>(strings.language >> 8),
                                                        static_cast<std::uint8_t>(strings.codePage & 0xFF),
                                                        static_cast<std::uint8_t>(strings.codePage >> 8)};
            Close(Open(kTranslation, translation, kTypeBinary));
            Close(varInfo);
        }
        Close(root);
        return m_out;
    }

private:
    constexpr void PutU16(std::size_t at, std::size_t value) {
        if (value > 0xFFFF)
            throw "version block node too large"; // a compile-time error for the embedded block
        m_out[at] = static_cast<std::uint8_t>(value & 0xFF);
        m_out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    constexpr void Pad() { m_out.resize(AlignUp(m_out.size()), 0); }

    constexpr std::size_t Open(std::string_view key, const std::vector<std::uint8_t>& value,
                               std::uint16_t type) {
        Pad();
        const std::size_t start = m_out.size();
        m_out.resize(start + kHeaderSize, 0);
        PutU16(start + 2, value.size());
        PutU16(start + 4, type);
        m_out.insert(m_out.end(), key.begin(), key.end());
        m_out.push_back(0);
        if (!value.empty()) {
            Pad();
            m_out.insert(m_out.end(), value.begin(), value.end());
        }
        return start;
    }

    constexpr void Close(std::size_t start) { PutU16(start, m_out.size() - start); }

    std::vector<std::uint8_t> m_out;
};

} // namespace VersionBlock
