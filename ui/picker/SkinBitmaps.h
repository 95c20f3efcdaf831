#pragma once

#include <QImage>

// The picker's skin bitmaps (230 to 250) from the program's resources. Each is
// decoded once and shared; a null image means the resource is missing.
QImage SkinBitmap(int id);
