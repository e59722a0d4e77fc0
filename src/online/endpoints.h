#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QString;
class QVariant;

namespace tidelark {

// The addresses of the school's services, full http or https URLs. An address that
// is not set is empty: that service is then not asked at all, and the teacher is
// told it is not set up rather than that the network is down.
//
// The build gives the defaults (the TIDELARK_*_URL cache variables, empty unless a
// school builds against its own servers); school IT sets them without building, in
// the [endpoints] group of "Tidelark/tidelark.conf" in the system's configuration
// directories: /etc/xdg for the whole machine, ~/.config for one user, the user's
// file winning.
struct Endpoints {
    std::string news;          // the news portal's front page
    std::string weather;       // the weather query, "/tb.q?cid=tb.tq&cin=&city=" (the city left empty)
    std::string updateNotes;   // the page with the update notes section
    std::string updateArchive; // the new version's archive, fetched in ranges

    // The addresses this build was made with.
    static Endpoints built();
    // The build's addresses with the configuration files laid over them; what is
    // wrong in a file is written to the log once and otherwise ignored.
    static Endpoints configured();
};

// What the configuration files say, and what was wrong in them (one line each).
struct EndpointsReading {
    Endpoints endpoints;
    std::vector<std::string> problems;
};

// Reads the [endpoints] group (keys news, weather, update_notes, update_archive) of
// "Tidelark/tidelark.conf" under each directory, most important first, over
// `defaults`: each address comes from the first file that names it well. A file that
// is not INI, or an address that is not http or https, is a problem and is skipped.
// An empty value sets the address empty (the service is not used).
EndpointsReading readEndpoints(const Endpoints& defaults, const std::vector<std::filesystem::path>& configDirectories);

// The configuration directories, most important first: the user's ($XDG_CONFIG_HOME,
// ~/.config), then the system's ($XDG_CONFIG_DIRS, /etc/xdg).
std::vector<std::filesystem::path> configurationDirectories();

// Shared by every reader of "Tidelark/tidelark.conf".
// Whether `text` is an http or https address with a host.
bool isWebAddress(const QString& text);
// A value as the file wrote it: QSettings hands back a value with a comma as a
// list, and it is one text all the same.
QString configuredText(const QVariant& value);

} // namespace tidelark
