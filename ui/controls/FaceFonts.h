#pragma once

#include <QFont>
#include <QString>

// The controls ask for fonts by their Windows face names ("メイリオ", "MS UI Gothic",
// ...). InstallFaceSubstitutes maps those names onto the installed Japanese font;
// it is idempotent and cheap to call from every constructor that needs it.
void InstallFaceSubstitutes();

// A font of the given face whose line height (ascent + descent) is cellHeight
// pixels, the way a positive Windows font height is meant. Text is drawn without
// antialiasing so that glyphs come out in exactly the text colour.
QFont FaceFont(const QString& face, int cellHeight, QFont::Weight weight = QFont::Normal);
