// The program as it starts for a teacher, ended after its panel's first paint: the
// start-up benchmark measures the way to the first picture and nothing after it.

#include "app/application.h"
#include "app/programmain.h"
#include "firstpaint.h"
#include "panel/mainpanel.h"

int main(int argc, char* argv[]) {
    return tidelark::runProgram(argc, argv, [](tidelark::Application& program) {
        new tidelark::bench::QuitAfterFirstPaint(&program.panel()); // the panel owns it
    });
}
