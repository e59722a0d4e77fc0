/*
 * Hands the whole run to runProgram and returns its exit code.
 */
#include "app/programmain.h"

int main(int argc, char* argv[]) {
    return tidelark::runProgram(argc, argv);
}
