// The program's entry point: everything else is in the shell's libraries.
#include "shell/app/Tellary.h"

int main(int, char** argv) {
    return tellary::RunTellary(argv[0]);
}
