// Where the Stations window finds schedules and keeps memories, settings and planned recordings.
#pragma once

#include <QString>
#include <QStringList>

namespace varnox {

struct StationsPlaces {
    QString settingsFile;      // $XDG_CONFIG_HOME/VarnoxSDR/VarnoxSDR.conf
    QString memoriesFile;      // $XDG_DATA_HOME/VarnoxSDR/memories.csv
    QStringList scheduleDirs;  // VarnoxSDR/schedules in $XDG_DATA_HOME, then in each of $XDG_DATA_DIRS
    QString recordingsFile;    // $XDG_DATA_HOME/VarnoxSDR/recordings.csv: the planned recordings
    QString recordingsFolder;  // $XDG_MUSIC_DIR/VarnoxSDR: where they are recorded, with their log

    // From the XDG variables, with their defaults where unset.
    static StationsPlaces FromEnvironment();
    // Everything under one folder: config/, data/VarnoxSDR/..., for tests.
    static StationsPlaces Under(const QString& folder);
};

}  // namespace varnox
