// Asks the user for an image file; the program shows the open dialog, tests name a file.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace varnox {

class ImageFileChooser {
public:
    virtual ~ImageFileChooser() = default;
    // The chosen path, or an empty string when the user cancels. presetName is the
    // name the dialog starts with.
    virtual QString ChooseImageFile(QWidget* parent, const QString& presetName) = 0;
};

// The modal file-open dialog.
class OpenDialogChooser final : public ImageFileChooser {
public:
    QString ChooseImageFile(QWidget* parent, const QString& presetName) override;

    // Nobody will answer any more (a termination signal): an open dialog is cancelled,
    // and later ones are cancelled before they show.
    void CancelAll();

private:
    QFileDialog* open_ = nullptr;
    bool cancelling_ = false;
};

}  // namespace varnox
