// The real program's start-up, ended as soon as the main window is shown.
#include "StartupProbe.h"
#include "app/Startup.h"

int main(int argc, char* argv[]) {
    QuitWhenFirstWindowShown();
    return RunFilmbase(argc, argv);
}
