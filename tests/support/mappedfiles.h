#pragma once

// What a process has loaded, from its /proc/<pid>/maps: the program keeps some
// libraries out until they are needed, and tests check that it does.

#include <fstream>
#include <string>
#include <string_view>

namespace tidelark::testing {

// Whether the process ("self": this one) has a file mapped whose path contains `part`.
inline bool hasMapped(std::string_view part, const std::string& process = "self") {
    std::ifstream maps("/proc/" + process + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace tidelark::testing
