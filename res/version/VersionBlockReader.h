#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct VersionTranslation {
    std::uint16_t language;
    std::uint16_t codePage;
};

// Looks values up in a version block (layout in res/version/VersionBlock.h).
// Every length is checked against the node that holds it and against the block, so a
// damaged or truncated block gives "absent", never a read outside the block.
class CVersionBlockReader {
public:
    // The block must outlive the reader.
    explicit CVersionBlockReader(std::span<const std::uint8_t> block) : m_block(block) {}

    // The value at a path such as "\StringFileInfo\041103a4\FileVersion"; "\" is the root.
    std::optional<std::span<const std::uint8_t>> QueryValue(std::string_view path) const;
    // A text value up to its terminating zero (or its end, if it has none).
    std::optional<std::string> QueryText(std::string_view path) const;
    // The first entry of "\VarFileInfo\Translation".
    std::optional<VersionTranslation> QueryTranslation() const;

    // "\StringFileInfo\<language><code page>\<field>".
    static std::string StringPath(VersionTranslation translation, std::string_view field);

private:
    struct Node {
        std::string_view key;
        std::span<const std::uint8_t> value;
        std::uint16_t type;
        std::size_t childrenBegin;
        std::size_t end;
    };

    // The node at offset, which must lie wholly before limit.
    std::optional<Node> ParseNode(std::size_t offset, std::size_t limit) const;
    std::optional<Node> FindChild(const Node& parent, std::string_view key) const;
    std::uint16_t ReadU16(std::size_t offset) const;

    std::span<const std::uint8_t> m_block;
};
