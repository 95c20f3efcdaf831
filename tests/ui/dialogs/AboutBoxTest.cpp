#include "ui/dialogs/AboutBox.h"
#include "res/version/ProgramVersion.h"
#include "res/version/VersionBlock.h"
#include "res/version/VersionBlockReader.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<VersionBlock::Field> kFields{{"FileDescription", "説明"}, {"FileVersion", "1.2.3.4"},
                                               {"ProductName", "Tolvane"},  {"ProductVersion", "1.2.3"},
                                               {"LegalCopyright", "(C) x"}, {"CompanyName", "Company"}};

QString Compose(std::vector<VersionBlock::Field> fields) {
    const auto block = VersionBlock::Builder().Build({0x0411, 0x03a4, std::move(fields)});
    return CAboutBox::ComposeText(CVersionBlockReader(block));
}

TEST(AboutBoxText, SixLinesWithTheirTabs) {
    EXPECT_EQ(Compose(kFields), QStringLiteral("ファイルの説明\t説明\n"
                                               "ファイルバージョン\t1.2.3.4\n"
                                               "製品名\t\tTolvane\n"
                                               "プロダクトバージョン\t1.2.3\n"
                                               "著作権\t\t(C) x\n"
                                               "会社名\t\tCompany"));
}

TEST(AboutBoxText, MissingFieldShowsEmpty) {
    std::vector<VersionBlock::Field> fields(kFields);
    fields.erase(fields.begin() + 2); // ProductName
    const QStringList lines = Compose(fields).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[2], QStringLiteral("製品名\t\t"));
    EXPECT_EQ(lines[3], QStringLiteral("プロダクトバージョン\t1.2.3"));
}

TEST(AboutBoxText, NoBlockShowsSixEmptyValues) {
    EXPECT_EQ(CAboutBox::ComposeText(CVersionBlockReader({})),
              QStringLiteral("ファイルの説明\t\nファイルバージョン\t\n製品名\t\t\n"
                             "プロダクトバージョン\t\n著作権\t\t\n会社名\t\t"));
}

TEST(AboutBox, EveryPressReadsTheExecutableAndShowsItsFields) {
    QWidget owner;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    owner.setWindowIcon(QIcon(red));

    std::vector<AboutBoxContent> shown;
    const auto previous = CAboutBox::SetPresenter([&](QWidget* o, const AboutBoxContent& content) {
        EXPECT_EQ(o, &owner);
        shown.push_back(content);
    });
    CAboutBox::Show(&owner);
    CAboutBox::Show(&owner);
    CAboutBox::SetPresenter(previous);

    const CVersionBlockReader embedded(CProgramVersion::EmbeddedBlock());
    ASSERT_EQ(shown.size(), 2u);
    for (const AboutBoxContent& content : shown) {
        EXPECT_EQ(content.caption, QStringLiteral("dialogs_ui_test"));
        EXPECT_EQ(content.text, CAboutBox::ComposeText(embedded));
        EXPECT_EQ(content.text.split(QLatin1Char('\n')).size(), 6);
        EXPECT_EQ(content.icon.pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    }
}

TEST(AboutBox, RealMessageBoxHasTheTextAndOneOkButton) {
    QWidget owner;
    QString title, text;
    int buttons = -1;
    bool hasIcon = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        hasIcon = !box->iconPixmap().isNull();
        box->button(QMessageBox::Ok)->click();
    });
    // Should the box not close, this ends it so the test fails instead of hanging.
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QPixmap icon(32, 32);
    icon.fill(Qt::darkRed);
    owner.setWindowIcon(QIcon(icon));
    CAboutBox::Show(&owner);
    EXPECT_EQ(title, QStringLiteral("dialogs_ui_test"));
    EXPECT_EQ(text, CAboutBox::ComposeText(CVersionBlockReader(CProgramVersion::EmbeddedBlock())));
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(hasIcon);
}

} // namespace
