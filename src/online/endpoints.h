#pragma once

#include <string>

namespace tidelark {

// The addresses of the program maker's services, full URLs. They are fixed when
// the program is built (see the TIDELARK_*_URL cache variables); a school builds
// against its own servers. The default build names reserved ".invalid" hosts, so
// it never reaches anyone else's server and fails at once with the "no network" texts.
struct Endpoints {
    std::string news;          // the news portal's front page
    std::string weather;       // the weather query, "/tb.q?cid=tb.tq&cin=&city=" (the city left empty)
    std::string updateNotes;   // the page with the update notes section
    std::string updateArchive; // the new version's archive, fetched in ranges

    // The addresses this build was made with.
    static Endpoints built();
};

} // namespace tidelark
