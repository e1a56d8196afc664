/*
 * Carries the band row, count and offset from one run to the next in an INI file. Reading and
 * saving both ask StationsWindow first whether the option is on, and do nothing if it is off.
 * Reading is all or nothing: one missing, non-numeric or out-of-range value discards the others
 * too.
 */
#include "window/LastTuning.h"

#include <QSettings>

#include "tuning/BandPlan.h"
#include "receiver/Receiver.h"
#include "window/StationsWindow.h"

namespace varnox {

namespace {

const QString RowKey = QStringLiteral("LastTuning/band");
const QString CountKey = QStringLiteral("LastTuning/count");
const QString OffsetKey = QStringLiteral("LastTuning/offset");

}  // namespace

std::optional<LastTuning> ReadLastTuning(const QString& settingsFile)
{
    if (!StationsWindow::StartAtLastFrequency(settingsFile))
        return std::nullopt;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    // These flags tell a missing key from a stored 0.
    bool rowOk = false, countOk = false, offsetOk = false;
    const int row = settings.value(RowKey).toInt(&rowOk);
    const int count = settings.value(CountKey).toInt(&countOk);
    const int offset = settings.value(OffsetKey).toInt(&offsetOk);
    // A hand-edited or foreign file must not put the bar outside its band.
    if (!rowOk || !countOk || !offsetOk || row < 0 || row >= static_cast<int>(BandTable.size()))
        return std::nullopt;
    // The row has to be checked before it indexes the table, and the count's limits depend on it.
    const BandRow& band = BandTable[static_cast<std::size_t>(row)];
    if (count < band.Min || count > band.Max || offset < -20 || offset > 20)
        return std::nullopt;
    return LastTuning{{static_cast<std::size_t>(row), count}, offset};
}

void SaveLastTuning(const QString& settingsFile, const Receiver& receiver)
{
    if (!StationsWindow::StartAtLastFrequency(settingsFile))
        return;
    QSettings settings(settingsFile, QSettings::IniFormat);
    // The band is kept as its row number, so reordering BandTable changes what a saved file means.
    settings.setValue(RowKey, static_cast<int>(receiver.BandInForce()));
    settings.setValue(CountKey, receiver.Count());
    settings.setValue(OffsetKey, receiver.OffsetKhz());
    settings.sync();
}

}  // namespace varnox
