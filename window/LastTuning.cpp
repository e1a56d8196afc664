/*
 * Keeps the receiver's band, count, offset and fine part in an INI file between runs. Both
 * functions first ask StationsWindow whether the option is on, and do nothing if it is off. Saving
 * writes what the receiver has in force; reading checks each value again before handing back a
 * plan.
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
// Written by a run that ended listening; files from before have none.
const QString FineKey = QStringLiteral("LastTuning/fine");

}  // namespace

std::optional<LastTuning> ReadLastTuning(const QString& settingsFile)
{
    if (!StationsWindow::StartAtLastFrequency(settingsFile))
        return std::nullopt;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    bool rowOk = false, countOk = false, offsetOk = false;
    // A missing key fails toInt just as text does, so a file without a saved tuning gives nothing.
    const int row = settings.value(RowKey).toInt(&rowOk);
    const int count = settings.value(CountKey).toInt(&countOk);
    const int offset = settings.value(OffsetKey).toInt(&offsetOk);
    // A hand-edited or foreign file must not put the bar outside its band.
    if (!rowOk || !countOk || !offsetOk || row < 0 || row >= static_cast<int>(BandTable.size()))
        return std::nullopt;
    // The row must have passed the check above before it may index the table.
    const BandRow& band = BandTable[static_cast<std::size_t>(row)];
    if (count < band.Min || count > band.Max || offset < -20 || offset > 20)
        return std::nullopt;
    bool fineOk = false;
    // The fine part is optional: a missing or unusable one, say 600, becomes 0 and the rest still
    // counts.
    const int fine = settings.value(FineKey, 0).toInt(&fineOk);
    return LastTuning{{static_cast<std::size_t>(row), count}, offset, fineOk && fine >= -500 && fine <= 499 ? fine : 0};
}

void SaveLastTuning(const QString& settingsFile, const Receiver& receiver)
{
    if (!StationsWindow::StartAtLastFrequency(settingsFile))
        return;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(RowKey, static_cast<int>(receiver.BandInForce()));
    settings.setValue(CountKey, receiver.Count());
    settings.setValue(OffsetKey, receiver.OffsetKhz());
    // Zero removes the key; otherwise a 120 from an earlier run would be added to the new count at
    // the next start.
    if (receiver.FineHz() != 0)
        settings.setValue(FineKey, receiver.FineHz());
    else
        settings.remove(FineKey);
    settings.sync();
}

}  // namespace varnox
