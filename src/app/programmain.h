#pragma once

#include <functional>

namespace tidelark {

class Application;

// The whole run of the program, from choosing the display platform to the end of
// its event loop; returns the exit code. `started`, when given, is called once the
// program has started and before its event loop runs (the start-up benchmark ends
// the run after the first paint from there).
int runProgram(int argc, char* argv[], const std::function<void(Application&)>& started = {});

} // namespace tidelark
