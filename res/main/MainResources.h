#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The main window's pictures in the program's resources.
namespace MainResources {
inline const QString kSkinBitmap = QStringLiteral(":/res/main/130.bmp");     // skin 130
inline const QString kMinimizeBitmap = QStringLiteral(":/res/main/131.bmp"); // bitmap 131
inline const QString kAboutBitmap = QStringLiteral(":/res/main/132.bmp");    // bitmap 132
inline const QString kCloseBitmap = QStringLiteral(":/res/main/1003.bmp");   // bitmap 1003
// The bitmap buttons show these images without their pixels of this colour.
inline const QColor kTransparentColour{255, 0, 255};

// The program's icon 128, in every size it is drawn at.
QIcon ProgramIcon();
// The largest picture of the icon, for installing beside a desktop entry.
inline const QString kProgramIcon256 = QStringLiteral(":/res/main/128-256.png");
} // namespace MainResources
