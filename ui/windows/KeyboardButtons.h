// The main window's buttons as the keyboard reaches them.
#pragma once

class QWidget;

// Lets the keyboard work the buttons of `window`: Enter presses the one
// that has the focus (Space does already), a key pressed on a button shows
// the style's focus frame, and a mouse press anywhere in the window hides
// it again, so that someone using the mouse never sees a frame (the
// buttons take the focus by Tab only). The window owns what this installs.
void LetKeyboardPressButtons(QWidget* window);
