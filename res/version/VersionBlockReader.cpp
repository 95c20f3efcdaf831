#include "res/version/VersionBlockReader.h"

#include "res/version/VersionBlock.h"

#include <algorithm>
#include <cstring>

std::uint16_t CVersionBlockReader::ReadU16(std::size_t offset) const {
    return static_cast<std::uint16_t>(m_block[offset] | (m_block[offset + 1] << 8));
}

std::optional<CVersionBlockReader::Node> CVersionBlockReader::ParseNode(std::size_t offset,
                                                                        std::size_t limit) const {
    limit = std::min(limit, m_block.size());
    if (offset > limit || limit - offset < VersionBlock::kHeaderSize)
        return std::nullopt;
    const std::size_t length = ReadU16(offset);
    if (length < VersionBlock::kHeaderSize || length > limit - offset)
        return std::nullopt;

    Node node{};
    node.end = offset + length;
    node.type = ReadU16(offset + 4);
    const std::size_t valueLength = ReadU16(offset + 2);

    const std::size_t keyBegin = offset + VersionBlock::kHeaderSize;
    const auto* keyData = reinterpret_cast<const char*>(m_block.data() + keyBegin);
    const auto* terminator = static_cast<const char*>(std::memchr(keyData, 0, node.end - keyBegin));
    if (!terminator)
        return std::nullopt;
    node.key = std::string_view(keyData, static_cast<std::size_t>(terminator - keyData));

    const std::size_t valueBegin = VersionBlock::AlignUp(keyBegin + node.key.size() + 1);
    if (valueLength > 0) {
        if (valueBegin > node.end || valueLength > node.end - valueBegin)
            return std::nullopt;
        node.value = m_block.subspan(valueBegin, valueLength);
        node.childrenBegin = VersionBlock::AlignUp(valueBegin + valueLength);
    } else {
        node.childrenBegin = valueBegin;
    }
    return node;
}

std::optional<CVersionBlockReader::Node> CVersionBlockReader::FindChild(const Node& parent,
                                                                        std::string_view key) const {
    std::size_t offset = parent.childrenBegin;
    while (offset < parent.end) {
        const std::optional<Node> child = ParseNode(offset, parent.end);
        if (!child)
            return std::nullopt; // nothing after a damaged node can be trusted
        if (child->key == key)
            return child;
        offset = VersionBlock::AlignUp(child->end);
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> CVersionBlockReader::QueryValue(std::string_view path) const {
    std::optional<Node> node = ParseNode(0, m_block.size());
    if (!node || node->key != VersionBlock::kRootKey || path.empty() || path.front() != '\\')
        return std::nullopt;
    while (!path.empty()) {
        path.remove_prefix(1); // the backslash
        const std::string_view key = path.substr(0, path.find('\\'));
        path.remove_prefix(key.size());
        if (key.empty())
            continue;
        node = FindChild(*node, key);
        if (!node)
            return std::nullopt;
    }
    return node->value;
}

std::optional<std::string> CVersionBlockReader::QueryText(std::string_view path) const {
    const auto value = QueryValue(path);
    if (!value)
        return std::nullopt;
    if (value->empty())
        return std::string();
    const auto* text = reinterpret_cast<const char*>(value->data());
    const auto* terminator = static_cast<const char*>(std::memchr(text, 0, value->size()));
    return std::string(text, terminator ? static_cast<std::size_t>(terminator - text) : value->size());
}

std::optional<VersionTranslation> CVersionBlockReader::QueryTranslation() const {
    const auto value = QueryValue("\\VarFileInfo\\Translation");
    if (!value || value->size() < 4)
        return std::nullopt;
    const auto& v = *value;
    return VersionTranslation{static_cast<std::uint16_t>(v[0] | (v[1] << 8)),
                              static_cast<std::uint16_t>(v[2] | (v[3] << 8))};
}

std::string CVersionBlockReader::StringPath(VersionTranslation translation, std::string_view field) {
    std::string path = "\\StringFileInfo\\";
    path += VersionBlock::StringTableKey(translation.language, translation.codePage);
    path += '\\';
    path += field;
    return path;
}
