// Asks the user for an image file; the program shows the open dialog, tests name a file.
#pragma once

#include <QString>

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
};

}  // namespace varnox
