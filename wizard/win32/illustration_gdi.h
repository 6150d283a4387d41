#pragma once
// The wizard's pictures drawn with GDI from their shared shape description.
#include <windows.h>

#include "picture_shapes.h"

namespace vurn {

// Draws `picture` stretched onto `area`.
void paintPicture(HDC dc, const RECT& area, const Picture& picture);

// The About button's picture in `area`.
void paintAboutPicture(HDC dc, const RECT& area);

// A child window that shows the module illustration as large as fits, its
// proportions kept, centred.
HWND createIllustrationWindow(HWND parent);

}  // namespace vurn
