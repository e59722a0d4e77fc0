/*
 * Reads the [school] group of Tidelark/tidelark.conf under each given configuration directory, in
 * the order given, and takes `feed` and `public_key` each from the first file that gives it in a
 * usable form. Problems are collected as text rather than stopping the reading.
 * configuredSchoolFeed passes it the system's directories and logs every problem.
 */
#include "schoolfeed/schoolfeedconfig.h"

#include "online/endpoints.h"

#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <system_error>

namespace tidelark {

SchoolFeedConfigReading readSchoolFeedConfig(const std::vector<std::filesystem::path>& configDirectories) {
    SchoolFeedConfigReading reading;
    // Once a file decides a key, later directories cannot change it, even when the value it
    // decided is empty.
    bool feedDecided = false;
    bool keyDecided = false;
    for (const std::filesystem::path& dir : configDirectories) {
        const std::filesystem::path file = dir / "Tidelark" / "tidelark.conf";
        std::error_code error;
        // A missing file, a directory, or an error while checking (kept in `error` instead of
        // thrown) skips this directory without a problem being noted.
        if (!std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            continue; // told once already by the [endpoints] reading
        }
        settings.beginGroup(QStringLiteral("school"));
        // Unknown keys are reported for every file read, even after both keys are decided.
        for (const QString& name : settings.childKeys()) {
            if (name != QLatin1String("feed") && name != QLatin1String("public_key")) {
                reading.problems.push_back(file.string() + ": [school] has no key \"" + name.toStdString() +
                                           "\" (feed, public_key); ignored");
            }
        }
        if (!feedDecided && settings.contains(QStringLiteral("feed"))) {
            const QString address = configuredText(settings.value(QStringLiteral("feed")));
            // An empty feed passes this test and decides `feed` as empty, so a later file cannot
            // set it and isSet() stays false.
            if (!address.isEmpty() && !isWebAddress(address)) {
                reading.problems.push_back(file.string() + ": [school] feed = \"" + address.toStdString() +
                                           "\" is not an http or https address; ignored");
            } else {
                reading.config.feed = address.toStdString();
                feedDecided = true;
            }
        }
        if (!keyDecided && settings.contains(QStringLiteral("public_key"))) {
            const std::filesystem::path key =
                configuredText(settings.value(QStringLiteral("public_key"))).toStdString();
            // A relative key is taken from the file's folder: "keys/school.pem" in
            // /etc/xdg/Tidelark/tidelark.conf becomes /etc/xdg/Tidelark/keys/school.pem; an empty
            // value also decides the key.
            reading.config.publicKey = key.empty() || key.is_absolute() ? key : file.parent_path() / key;
            keyDecided = true;
        }
        settings.endGroup();
    }
    return reading;
}

SchoolFeedConfig configuredSchoolFeed() {
    SchoolFeedConfigReading reading = readSchoolFeedConfig(configurationDirectories());
    for (const std::string& problem : reading.problems) {
        // The problems are logged again on every call, since each call reads the files afresh.
        qWarning("tidelark: %s", problem.c_str());
    }
    return reading.config;
}

} // namespace tidelark
