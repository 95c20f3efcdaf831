#include "res/version/VersionBlock.h"
#include "res/version/ElfSectionReader.h"
#include "res/version/ProgramVersion.h"
#include "res/version/VersionBlockReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const std::vector<VersionBlock::Field> kFields{{"FileDescription", "Wi-Fi 再起動ツール"},
                                               {"FileVersion", "1.2.3.4"},
                                               {"ProductName", "Tolvane"},
                                               {"ProductVersion", "1.2.3"},
                                               {"LegalCopyright", "(C) x"},
                                               {"CompanyName", "Company"}};

std::vector<std::uint8_t> BuildBlock(std::vector<VersionBlock::Field> fields = kFields) {
    return VersionBlock::Builder().Build({0x0411, 0x03a4, std::move(fields)});
}

std::string FieldPath(std::string_view field) {
    return CVersionBlockReader::StringPath({0x0411, 0x03a4}, field);
}

// Start of the node whose key is `key` (the key follows the 6-byte header).
std::size_t NodeStart(const std::vector<std::uint8_t>& block, std::string_view key) {
    const auto at = std::search(block.begin(), block.end(), key.begin(), key.end());
    EXPECT_NE(at, block.end()) << key;
    return static_cast<std::size_t>(at - block.begin()) - VersionBlock::kHeaderSize;
}

void PutU16(std::vector<std::uint8_t>& block, std::size_t at, std::uint16_t value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(VersionBlockReader, GoodBlockGivesEveryField) {
    const auto block = BuildBlock();
    const CVersionBlockReader reader(block);
    const auto translation = reader.QueryTranslation();
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->language, 0x0411);
    EXPECT_EQ(translation->codePage, 0x03a4);
    EXPECT_EQ(FieldPath("FileVersion"), "\\StringFileInfo\\041103a4\\FileVersion");
    for (const auto& field : kFields)
        EXPECT_EQ(reader.QueryText(FieldPath(field.name)), std::string(field.value)) << field.name;

    EXPECT_FALSE(reader.QueryText(FieldPath("Comments")));
    EXPECT_FALSE(reader.QueryText("\\StringFileInfo\\040904b0\\FileVersion")); // another translation
    EXPECT_FALSE(reader.QueryText("StringFileInfo\\041103a4\\FileVersion"));   // not rooted
}

TEST(VersionBlockReader, MissingFieldIsAbsentAndTheOthersRemain) {
    std::vector<VersionBlock::Field> fields(kFields.begin(), kFields.end() - 1); // no CompanyName
    const auto block = BuildBlock(fields);
    const CVersionBlockReader reader(block);
    EXPECT_FALSE(reader.QueryText(FieldPath("CompanyName")));
    EXPECT_EQ(reader.QueryText(FieldPath("LegalCopyright")), "(C) x");
    EXPECT_TRUE(reader.QueryTranslation());
}

TEST(VersionBlockReader, TruncatedBlockGivesNothingAndStaysInside) {
    const auto full = BuildBlock();
    for (std::size_t size = 0; size < full.size(); ++size) {
        // An exact-size heap copy, so a sanitizer build catches any read past its end.
        const auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(size, 1));
        std::copy_n(full.begin(), size, copy.get());
        const CVersionBlockReader reader(std::span<const std::uint8_t>(copy.get(), size));
        EXPECT_FALSE(reader.QueryTranslation()) << size;
        for (const auto& field : kFields)
            EXPECT_FALSE(reader.QueryText(FieldPath(field.name))) << size << ' ' << field.name;
    }
}

TEST(VersionBlockReader, DamagedLengthsAreNotFollowed) {
    {
        // A field claiming to run past its table: it and anything after it are absent.
        auto block = BuildBlock();
        PutU16(block, NodeStart(block, "ProductVersion"), 0xFFFF);
        const CVersionBlockReader reader(block);
        EXPECT_FALSE(reader.QueryText(FieldPath("ProductVersion")));
        EXPECT_FALSE(reader.QueryText(FieldPath("CompanyName")));
        EXPECT_EQ(reader.QueryText(FieldPath("ProductName")), "Tolvane");
        EXPECT_TRUE(reader.QueryTranslation()); // in another branch of the tree
    }
    {
        // A value longer than its node.
        auto block = BuildBlock();
        PutU16(block, NodeStart(block, "FileVersion") + 2, 200);
        EXPECT_FALSE(CVersionBlockReader(block).QueryText(FieldPath("FileVersion")));
    }
    {
        // A text without its terminating zero ends at its value's end.
        auto block = BuildBlock();
        PutU16(block, NodeStart(block, "ProductName") + 2, 4);
        EXPECT_EQ(CVersionBlockReader(block).QueryText(FieldPath("ProductName")), "Tolv");
    }
    {
        // A translation value too short to hold an entry.
        auto block = BuildBlock();
        PutU16(block, NodeStart(block, "Translation") + 2, 2);
        EXPECT_FALSE(CVersionBlockReader(block).QueryTranslation());
    }
}

class ProgramVersionFile : public ::testing::Test {
protected:
    // A copy of this test program cut to `size` bytes.
    QString CopyOfSelf(qint64 size) {
        QFile self(QStringLiteral("/proc/self/exe"));
        EXPECT_TRUE(self.open(QIODevice::ReadOnly));
        const QByteArray bytes = self.readAll().left(size);
        const QString path = m_dir.filePath(QStringLiteral("copy%1").arg(size));
        QFile copy(path);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ProgramVersionFile, OwnExecutableCarriesTheCompiledBlock) {
    const auto block = CProgramVersion::ReadFromExecutable(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(block);
    const auto embedded = CProgramVersion::EmbeddedBlock();
    ASSERT_EQ(static_cast<std::size_t>(block->size()), embedded.size());
    EXPECT_TRUE(
        std::equal(embedded.begin(), embedded.end(), reinterpret_cast<const std::uint8_t*>(block->data())));

    const CVersionBlockReader reader(embedded);
    for (const char* field :
         {"FileDescription", "FileVersion", "ProductName", "ProductVersion", "LegalCopyright", "CompanyName"})
        EXPECT_FALSE(reader.QueryText(FieldPath(field)).value_or("").empty()) << field;
}

TEST_F(ProgramVersionFile, TruncatedOrForeignFilesGiveNothing) {
    const qint64 size = QFile(QStringLiteral("/proc/self/exe")).size();
    ASSERT_TRUE(CProgramVersion::ReadFromExecutable(CopyOfSelf(size))); // the copy itself is sound
    for (qint64 cut : {qint64{0}, qint64{10}, qint64{64}, size / 2, size - 1})
        EXPECT_FALSE(CProgramVersion::ReadFromExecutable(CopyOfSelf(cut))) << cut;

    const QString text = m_dir.filePath(QStringLiteral("text"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an executable\n");
    file.close();
    EXPECT_FALSE(CProgramVersion::ReadFromExecutable(text));
    EXPECT_FALSE(CProgramVersion::ReadFromExecutable(m_dir.filePath(QStringLiteral("missing"))));
}

TEST_F(ProgramVersionFile, SectionLargerThanAllowedIsNotRead) {
    const auto size = static_cast<qint64>(CProgramVersion::EmbeddedBlock().size());
    EXPECT_TRUE(CElfSectionReader::ReadSection(QStringLiteral("/proc/self/exe"),
                                               CProgramVersion::kSectionName, size));
    EXPECT_FALSE(CElfSectionReader::ReadSection(QStringLiteral("/proc/self/exe"),
                                                CProgramVersion::kSectionName, size - 1));
}

} // namespace
