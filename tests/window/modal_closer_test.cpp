// Every modal window closes once nobody will answer, also the boxes Qt's dialogs open
// themselves inside their own event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "window/ImageFileChooser.h"
#include "window/ModalCloser.h"

namespace varnox {
namespace {

constexpr int RescueMs = 5000;

// Closes whatever modal window is still open after RescueMs, so that a failing test ends;
// says whether it had to.
class Rescue {
public:
    Rescue()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            needed_ = true;
            while (QWidget* open = QApplication::activeModalWidget())
                open->close();
        });
        timer_.start(RescueMs);
    }
    bool Needed() const { return needed_; }

private:
    QTimer timer_;
    bool needed_ = false;
};

// A name that does not exist, typed into the open dialog and taken with Enter: the dialog
// itself opens its "File not found." warning and waits in that box's loop.
TEST(ModalCloser, ClosesTheFileDialogsOwnWarningAndTheDialog)
{
    OpenDialogChooser files;
    ModalCloser modals;
    Rescue rescue;
    bool warningWasUp = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QStringLiteral("/nonexistent-folder/no-such-image.bin"));
        QTimer::singleShot(0, [&] {
            auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            warningWasUp = warning != nullptr && warning->text().contains("File not found");
            files.CancelAll();
            modals.CloseAll();
        });
        static_cast<QDialog*>(dialog)->accept();  // returns once its warning has closed
    });
    EXPECT_EQ(files.ChooseImageFile(nullptr, QStringLiteral("image.bin")), QString());
    EXPECT_TRUE(warningWasUp);
    EXPECT_FALSE(rescue.Needed()) << "the warning waited for someone to press OK";
}

TEST(ModalCloser, AModalThatOpensLaterClosesAsItOpens)
{
    ModalCloser modals;
    Rescue rescue;
    modals.CloseAll();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Later"), QStringLiteral("Nobody reads this"));
    box.exec();
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(rescue.Needed()) << "a later modal waited for someone";
}

}  // namespace
}  // namespace varnox
