#include "window/ScheduleFileChooser.h"

#include <QFileDialog>

namespace varnox {

QString OpenScheduleDialogChooser::ChooseScheduleFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Open schedule"));
    dialog.setObjectName(QStringLiteral("ScheduleDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog behaves the same on every desktop, and under a bare X server.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Schedules (*.csv)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace varnox
