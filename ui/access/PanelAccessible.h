// What screen readers are told of a TPanel.
#pragma once

// Makes every TPanel a static text whose value and text are its whole
// caption, so that both the name and the file's path are read. Once per
// program.
void InstallPanelAccessibility();
