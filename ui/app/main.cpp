// Start-up: the main window first, then the hidden table window.
#include "app/Startup.h"

int main(int argc, char* argv[]) { return RunFilmbase(argc, argv); }
