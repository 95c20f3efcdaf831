#pragma once

#include <QFont>
#include <QString>

// The controls ask for fonts by their Windows face names ("メイリオ", "MS UI Gothic",
// ...). InstallFaceSubstitutes maps those names onto the installed Japanese font;
// it is idempotent and cheap to call from every constructor that needs it.
void InstallFaceSubstitutes();

// The installed family a face name comes out as, looked up once per name: the
// installed Japanese font for the Windows faces, the face itself for any other.
// Fonts are made of this family rather than of the face name, since Qt searches
// for a family that is not installed afresh for every font and every script (a
// fontconfig sort each time), and lands on the same family in the end.
QString ResolvedFace(const QString& face);

// A font of the given face (resolved as above) whose line height (ascent + descent) is cellHeight
// pixels, the way a positive Windows font height is meant. Text is drawn without
// antialiasing so that glyphs come out in exactly the text colour.
QFont FaceFont(const QString& face, int cellHeight, QFont::Weight weight = QFont::Normal);
