// Centring a window by its frame.
#pragma once

class QWidget;

// Centres the shown top-level `window`, frame included, on the available area
// of its screen. A window manager that frames the window only after it is
// mapped leaves the frame unknown at first; the window is then centred again,
// once, as soon as the frame is known.
void CentreOnScreen(QWidget* window);
