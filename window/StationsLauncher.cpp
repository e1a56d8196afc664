/*
 * Makes the Stations window at the first request and shows or raises that same one afterwards; the
 * shortcut and direct callers both go through OpenOrRaise.
 */
#include "window/StationsLauncher.h"

#include <QKeySequence>
#include <QShortcut>

#include "window/SDRvarnox.h"

namespace varnox {

StationsLauncher::StationsLauncher(TForm1& form, ScheduleFileChooser& files, UtcClock clock, StationsPlaces places)
    : form_(form), files_(files), clock_(std::move(clock)), places_(std::move(places))
{
    // The form owns the shortcut, and destroying the launcher drops its connection.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &form_);
    shortcut->setObjectName(QStringLiteral("StationsShortcut"));
    connect(shortcut, &QShortcut::activated, this, &StationsLauncher::OpenOrRaise);
}

StationsLauncher::~StationsLauncher() = default;

void StationsLauncher::OpenOrRaise()
{
    if (!window_)
        window_ = std::make_unique<StationsWindow>(form_, files_, clock_, places_);
    window_->OpenOrRaise();
}

}  // namespace varnox
