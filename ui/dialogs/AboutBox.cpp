#include "ui/dialogs/AboutBox.h"

#include "res/version/ProgramVersion.h"
#include "res/version/VersionBlockReader.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <array>
#include <span>

namespace {

// The running program's file, even when it was renamed or reached through a link.
const QString kSelfExecutable = QStringLiteral("/proc/self/exe");

struct AboutLine {
    const char* field;
    const char* label; // followed by one or two tabs so that the values line up
};

constexpr std::array<AboutLine, 6> kLines{{
    {"FileDescription", "ファイルの説明\t"},
    {"FileVersion", "ファイルバージョン\t"},
    {"ProductName", "製品名\t\t"},
    {"ProductVersion", "プロダクトバージョン\t"},
    {"LegalCopyright", "著作権\t\t"},
    {"CompanyName", "会社名\t\t"},
}};

} // namespace

QString CAboutBox::ComposeText(const CVersionBlockReader& reader) {
    const std::optional<VersionTranslation> translation = reader.QueryTranslation();
    QStringList lines;
    for (const AboutLine& line : kLines) {
        std::string value;
        if (translation)
            value = reader.QueryText(CVersionBlockReader::StringPath(*translation, line.field)).value_or("");
        lines << QString::fromUtf8(line.label) + QString::fromStdString(value);
    }
    return lines.join(QLatin1Char('\n'));
}

AboutBoxContent CAboutBox::Compose(const QString& executablePath, const QString& caption) {
    const QByteArray block = CProgramVersion::ReadFromExecutable(executablePath).value_or(QByteArray());
    const CVersionBlockReader reader(std::span(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                               static_cast<std::size_t>(block.size())));
    return AboutBoxContent{caption, ComposeText(reader), QIcon()};
}

void CAboutBox::Show(QWidget* owner) {
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    AboutBoxContent content = Compose(kSelfExecutable, caption);
    content.icon = owner ? owner->windowIcon() : QApplication::windowIcon();
    const Presenter& presenter = CurrentPresenter();
    if (presenter)
        presenter(owner, content);
    else
        ShowMessageBox(owner, content);
}

void CAboutBox::ShowMessageBox(QWidget* owner, const AboutBoxContent& content) {
    QMessageBox box(owner);
    box.setWindowTitle(content.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(content.text);
    box.setStandardButtons(QMessageBox::Ok);
    if (!content.icon.isNull())
        box.setIconPixmap(content.icon.pixmap(32, 32));
    box.exec();
}

CAboutBox::Presenter CAboutBox::SetPresenter(Presenter presenter) {
    Presenter previous = std::move(CurrentPresenter());
    CurrentPresenter() = std::move(presenter);
    return previous;
}

CAboutBox::Presenter& CAboutBox::CurrentPresenter() {
    static Presenter presenter;
    return presenter;
}
