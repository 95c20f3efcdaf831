#include "base/EscapeText.h"

#include <QChar>

#include <cstdint>
#include <optional>

namespace {

struct Decoded {
    char32_t codePoint;
    size_t length;
};

// The one UTF-8 character at the start of bytes, if it is well formed (shortest
// form, no surrogate, at most U+10FFFF).
std::optional<Decoded> DecodeUtf8(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80)
        return Decoded{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length)
        return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return Decoded{codePoint, length};
}

// Shown as itself: printable, and not a line or paragraph separator, which Qt counts
// as printable but which text viewers may break a line at.
bool IsPrintable(char32_t codePoint) {
    if (codePoint < 0x80)
        return codePoint >= 0x20 && codePoint != 0x7F;
    const QChar::Category category = QChar::category(codePoint);
    return QChar::isPrint(codePoint) && category != QChar::Separator_Line &&
           category != QChar::Separator_Paragraph;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

} // namespace

std::string EscapeText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::optional<Decoded> decoded = DecodeUtf8(bytes);
        const size_t length = decoded ? decoded->length : 1;
        if (decoded && decoded->codePoint == U'\\')
            out += "\\\\";
        else if (decoded && IsPrintable(decoded->codePoint))
            out.append(bytes.substr(0, length));
        else
            AppendEscaped(out, bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}
