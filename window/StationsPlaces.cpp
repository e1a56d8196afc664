#include "window/StationsPlaces.h"

#include <QStandardPaths>

namespace varnox {

StationsPlaces StationsPlaces::FromEnvironment()
{
    StationsPlaces places;
    // Qt reads XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DATA_DIRS, falling back to the XDG
    // base-directory defaults (~/.config, ~/.local/share, /usr/local/share:/usr/share); the
    // first data location is the user's own.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    places.settingsFile = config + QStringLiteral("/VarnoxSDR/VarnoxSDR.conf");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    places.memoriesFile = data + QStringLiteral("/VarnoxSDR/memories.csv");
    places.recordingsFile = data + QStringLiteral("/VarnoxSDR/recordings.csv");
    // The user's Music folder (xdg-user-dirs), ~/Music where none is set.
    places.recordingsFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + QStringLiteral("/VarnoxSDR");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString schedules = dir + QStringLiteral("/VarnoxSDR/schedules");
        if (!places.scheduleDirs.contains(schedules))
            places.scheduleDirs << schedules;
    }
    return places;
}

StationsPlaces StationsPlaces::Under(const QString& folder)
{
    StationsPlaces places;
    places.settingsFile = folder + QStringLiteral("/config/VarnoxSDR/VarnoxSDR.conf");
    places.memoriesFile = folder + QStringLiteral("/data/VarnoxSDR/memories.csv");
    places.scheduleDirs << folder + QStringLiteral("/data/VarnoxSDR/schedules");
    places.recordingsFile = folder + QStringLiteral("/data/VarnoxSDR/recordings.csv");
    places.recordingsFolder = folder + QStringLiteral("/recordings");
    return places;
}

}  // namespace varnox
