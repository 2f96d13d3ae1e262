// The program's entry point: everything else is in the shell library.
#include "shell/Tellary.h"

int main(int, char** argv) {
    return tellary::RunTellary(argv[0]);
}
