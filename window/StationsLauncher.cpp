/*
 * Keeps at most one Stations window, made at the first request and raised at later ones, whether
 * the shortcut, a caller or a troubled recording asks.
 */
#include "window/StationsLauncher.h"

#include <QKeySequence>
#include <QShortcut>

#include "window/RecordingScheduler.h"
#include "window/SDRvarnox.h"

namespace varnox {

StationsLauncher::StationsLauncher(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                                   StationsPlaces places, RecordingScheduler* recordings)
    : session_(session),
      form_(mainWindow), files_(files), clock_(std::move(clock)), places_(std::move(places)), recordings_(recordings)
{
    if (recordings_ != nullptr)
        connect(recordings_, &RecordingScheduler::said, this, [this](const QString&, bool trouble) {
            // A window already in view is left alone, so trouble does not pull it to the front
            // while the user works elsewhere.
            if (trouble && (!window_ || !window_->isVisible()))
                OpenOrRaise();
        });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &form_);
    shortcut->setObjectName(QStringLiteral("StationsShortcut"));
    connect(shortcut, &QShortcut::activated, this, &StationsLauncher::OpenOrRaise);
}

StationsLauncher::~StationsLauncher() = default;

void StationsLauncher::OpenOrRaise()
{
    // Once made, the window is kept until the launcher goes, so reopening finds the same one.
    if (!window_)
        window_ = std::make_unique<StationsWindow>(session_, form_, files_, clock_, places_, nullptr, recordings_);
    window_->OpenOrRaise();
}

}  // namespace varnox
