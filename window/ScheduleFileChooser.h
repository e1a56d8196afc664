// Asks the user for a schedule file; the program shows the open dialog, tests name a file.
#pragma once

#include <QString>

class QWidget;

namespace varnox {

class ScheduleFileChooser {
public:
    virtual ~ScheduleFileChooser() = default;
    // The chosen path, or an empty string when the user cancels.
    virtual QString ChooseScheduleFile(QWidget* parent) = 0;
};

// The modal file-open dialog.
class OpenScheduleDialogChooser final : public ScheduleFileChooser {
public:
    QString ChooseScheduleFile(QWidget* parent) override;
};

}  // namespace varnox
