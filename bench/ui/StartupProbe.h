// Makes a program quit as soon as its first top-level window is on screen.
#pragma once

// Call before the application object is made; from then on the process exits
// with code 0 once a visible top-level window is exposed.
void QuitWhenFirstWindowShown();
