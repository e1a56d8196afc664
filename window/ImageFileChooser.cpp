/*
 * Runs the open dialog in its own event loop and keeps a pointer to it meanwhile, so that
 * CancelAll, called from within that loop, can reject it. Cancelling is final: later calls return
 * an empty string at once.
 */
#include "window/ImageFileChooser.h"

#include <QFileDialog>

namespace varnox {

QString OpenDialogChooser::ChooseImageFile(QWidget* parent, const QString& presetName)
{
    if (cancelling_)
        return {};
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog behaves the same on every desktop, and under a bare X server.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Images (*.bin)"), QStringLiteral("All files (*)")});
    dialog.selectFile(presetName);
    open_ = &dialog;
    const int result = dialog.exec();
    // The dialog dies with this call, so the pointer must not outlast it.
    open_ = nullptr;
    if (result != QDialog::Accepted || cancelling_ || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void OpenDialogChooser::CancelAll()
{
    cancelling_ = true;
    if (open_ != nullptr)
        open_->reject();
}

}  // namespace varnox
