// Loads a film list and saves it to another path, for the kill-during-save
// test. Writing one byte to standard output marks the moment the save begins,
// so that the test's kill delays are measured from there and not from start-up.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "file/FilmFile.h"
#include "model/FilmTable.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    try {
        table::FilmTable films;
        films.Initialise();
        if (!table::LoadFilmFile(argv[1], films)) {
            std::fprintf(stderr, "film_save_child: reading %s failed\n", argv[1]);
            return 3;
        }
        if (::write(STDOUT_FILENO, "r", 1) != 1) return 4;
        table::SaveFilmFile(argv[2], films);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "film_save_child: %s\n", e.what());
        return 5;
    }
    return 0;
}
