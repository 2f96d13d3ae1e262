#include "shell/Tellary.h"

int main(int, char** argv) {
    return tellary::RunTellary(argv[0]);
}
