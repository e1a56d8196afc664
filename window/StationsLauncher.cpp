#include "window/StationsLauncher.h"

#include <QKeySequence>
#include <QShortcut>

#include "window/SDRvarnox.h"

namespace varnox {

StationsLauncher::StationsLauncher(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                                   StationsPlaces places)
    : session_(session),
      form_(mainWindow), files_(files), clock_(std::move(clock)), places_(std::move(places))
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &form_);
    shortcut->setObjectName(QStringLiteral("StationsShortcut"));
    connect(shortcut, &QShortcut::activated, this, &StationsLauncher::OpenOrRaise);
}

StationsLauncher::~StationsLauncher() = default;

void StationsLauncher::OpenOrRaise()
{
    if (!window_)
        window_ = std::make_unique<StationsWindow>(session_, form_, files_, clock_, places_);
    window_->OpenOrRaise();
}

}  // namespace varnox
