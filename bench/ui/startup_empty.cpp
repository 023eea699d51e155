// The start-up of an empty Qt Widgets window, the yardstick for the program's.
#include <QApplication>
#include <QWidget>

#include "StartupProbe.h"

int main(int argc, char* argv[]) {
    QuitWhenFirstWindowShown();
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    return QApplication::exec();
}
