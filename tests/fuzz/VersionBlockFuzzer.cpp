// The version-block reader on any bytes and any path: values that exist lie wholly
// inside the block, everything else is absent, and no read leaves the block (the
// input is copied into an allocation of its exact size, so AddressSanitizer sees
// every byte past it).
#include "res/version/VersionBlockReader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void CheckInside(const std::vector<std::uint8_t>& block, std::span<const std::uint8_t> value) {
    FUZZ_CHECK(value.empty() ||
               (value.data() >= block.data() && value.data() + value.size() <= block.data() + block.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = input.ConsumeRandomLengthString(64);
    const std::vector<std::uint8_t> block = input.ConsumeRemainingBytes<std::uint8_t>();
    const CVersionBlockReader reader(block);

    for (const std::string_view query :
         {std::string_view(path), std::string_view("\\"), std::string_view("\\VarFileInfo\\Translation")})
        if (const auto value = reader.QueryValue(query))
            CheckInside(block, *value);
    if (const std::optional<VersionTranslation> translation = reader.QueryTranslation()) {
        for (const char* field : {"FileDescription", "FileVersion", "ProductName", "LegalCopyright"})
            if (const std::optional<std::string> text =
                    reader.QueryText(CVersionBlockReader::StringPath(*translation, field)))
                FUZZ_CHECK(text->find('\0') == std::string::npos && text->size() < block.size());
    }
    return 0;
}
