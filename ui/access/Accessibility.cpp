#include "access/Accessibility.h"

#include "access/ChartAccessible.h"
#include "access/GridAccessible.h"
#include "access/LongCellAccessible.h"
#include "access/PanelAccessible.h"
#include "access/WindowAccessible.h"

void InstallAccessibility() {
    // Once, however often start-up or a test asks: Qt would ask a factory
    // installed twice twice. The widgets themselves know nothing of screen
    // readers' interfaces.
    static const bool installed = [] {
        InstallWindowAccessibility();
        InstallPanelAccessibility();
        InstallGridAccessibility();
        InstallLongCellAccessibility();
        InstallChartAccessibility();
        return true;
    }();
    (void)installed;
}
