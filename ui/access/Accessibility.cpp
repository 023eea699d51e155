#include "access/Accessibility.h"

#include "access/GridAccessible.h"
#include "access/LongCellAccessible.h"
#include "access/PanelAccessible.h"
#include "access/WindowAccessible.h"

void InstallAccessibility() {
    // Each installs its factory once; the widgets themselves know nothing of
    // screen readers' interfaces.
    InstallWindowAccessibility();
    InstallPanelAccessibility();
    InstallGridAccessibility();
    InstallLongCellAccessibility();
}
