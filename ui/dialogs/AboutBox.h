#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class CVersionBlockReader;
class QWidget;

// What the About box shows.
struct AboutBoxContent {
    QString caption; // the executable's file name, without extension
    QString text;    // six lines "label<TAB>value", one per row
    QIcon icon;      // the program's icon
};

// The About button's whole work: read the version information afresh from the
// executable file, form the six lines, show them in a message box with one OK button.
class CAboutBox {
public:
    // Shows the box and returns when it is closed. The owner supplies the program's
    // icon (its window icon) and is the box's parent.
    static void Show(QWidget* owner);

    // Reads the version block from the executable at path; fields it cannot find
    // (no block, no translation, a damaged block) show as empty values.
    static AboutBoxContent Compose(const QString& executablePath, const QString& caption);

    // The six lines from a block; a missing field gives its label with an empty value.
    // Lines end with "\n" except the last.
    static QString ComposeText(const CVersionBlockReader& reader);

    // The seam that shows the box. Tests replace it so that nothing blocks; returns
    // the previous one. An empty function restores the real message box.
    using Presenter = std::function<void(QWidget* owner, const AboutBoxContent& content)>;
    static Presenter SetPresenter(Presenter presenter);

private:
    static void ShowMessageBox(QWidget* owner, const AboutBoxContent& content);
    static Presenter& CurrentPresenter();
};
