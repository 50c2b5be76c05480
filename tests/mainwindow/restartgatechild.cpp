// A new instance started held at its gate: it writes the file its argument names only once the
// instance that started it lets it go.
#include "app/restartgate.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!CRestartGate::PassIfAsked())
        return 0;
    if (argc > 1) {
        if (std::FILE* file = std::fopen(argv[1], "w")) {
            std::fputs("ran\n", file);
            std::fclose(file);
        }
    }
    return 0;
}
