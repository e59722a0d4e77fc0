/*
 * Works out the service addresses by laying INI files from the configuration directories over the
 * addresses fixed at build time. readEndpoints goes through the directories in order and marks
 * each key as decided once a file gives it a usable value, so files later in the list cannot
 * override it. Unknown keys, unreadable files and addresses that are not http or https become
 * problem lines instead of failures, and configured writes them to the log.
 */
#include "online/endpoints.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <array>

namespace tidelark {

namespace {

// A pointer to a member lets one loop read and assign all four addresses; the order of kKeys also
// indexes the decided flags in readEndpoints.
struct Key {
    const char* name;
    std::string Endpoints::*address;
};

constexpr std::array<Key, 4> kKeys{Key{"news", &Endpoints::news}, Key{"weather", &Endpoints::weather},
                                   Key{"update_notes", &Endpoints::updateNotes},
                                   Key{"update_archive", &Endpoints::updateArchive}};

} // namespace

bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString configuredText(const QVariant& value) {
    // QSettings reads an unquoted value with commas, such as a query string "a=1,b", as a list;
    // joining it again gives back one address.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(',')).trimmed();
    }
    return value.toString().trimmed();
}

Endpoints Endpoints::built() {
    return Endpoints{TIDELARK_NEWS_URL, TIDELARK_WEATHER_URL, TIDELARK_UPDATE_NOTES_URL, TIDELARK_UPDATE_ARCHIVE_URL};
}

Endpoints Endpoints::configured() {
    EndpointsReading reading = readEndpoints(built(), configurationDirectories());
    for (const std::string& problem : reading.problems) {
        qWarning("tidelark: %s", problem.c_str());
    }
    return reading.endpoints;
}

EndpointsReading readEndpoints(const Endpoints& defaults, const std::vector<std::filesystem::path>& configDirectories) {
    EndpointsReading reading{defaults, {}};
    std::array<bool, kKeys.size()> decided{};
    for (const std::filesystem::path& dir : configDirectories) {
        const std::filesystem::path file = dir / "Tidelark" / "tidelark.conf";
        std::error_code error;
        // The error_code overload keeps a directory that cannot be read from throwing; a missing
        // file is not reported as a problem.
        if (!std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        const QString path = QString::fromStdString(file.string());
        QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            reading.problems.push_back(file.string() + ": not a readable configuration file; ignored");
            continue;
        }
        settings.beginGroup(QStringLiteral("endpoints"));
        // Unknown keys are reported for every file, even where all four addresses are already
        // decided.
        for (const QString& name : settings.childKeys()) {
            const bool known = std::any_of(kKeys.begin(), kKeys.end(),
                                           [&name](const Key& k) { return name == QLatin1String(k.name); });
            if (!known) {
                reading.problems.push_back(file.string() + ": [endpoints] has no key \"" + name.toStdString() +
                                           "\" (news, weather, update_notes, update_archive); ignored");
            }
        }
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            const QString key = QString::fromLatin1(kKeys[i].name);
            // A key settled by an earlier, more important file is never overridden by a later one.
            if (decided[i] || !settings.contains(key)) {
                continue;
            }
            const QString address = configuredText(settings.value(key));
            // An empty value passes and decides the key, so a user file with "news =" turns the
            // news off even when the system file names a portal; a rejected address leaves the key
            // open for the next file.
            if (!address.isEmpty() && !isWebAddress(address)) {
                reading.problems.push_back(file.string() + ": [endpoints] " + kKeys[i].name + " = \"" +
                                           address.toStdString() + "\" is not an http or https address; ignored");
                continue;
            }
            reading.endpoints.*kKeys[i].address = address.toStdString();
            decided[i] = true;
        }
        settings.endGroup();
    }
    return reading;
}

std::vector<std::filesystem::path> configurationDirectories() {
    std::vector<std::filesystem::path> dirs;
    // Qt lists the writable, per-user location first, which gives the user's file priority.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        dirs.emplace_back(dir.toStdString());
    }
    return dirs;
}

} // namespace tidelark
