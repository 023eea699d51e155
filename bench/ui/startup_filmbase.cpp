// The real program's start-up, ended as soon as the main window is shown.
#include "Startup.h"
#include "StartupProbe.h"

int main(int argc, char* argv[]) {
    QuitWhenFirstWindowShown();
    return RunFilmbase(argc, argv);
}
