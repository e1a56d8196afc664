// The program's error box as the user meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "window/ImageFileChooser.h"
#include "window/MessageBoxReporter.h"

namespace varnox {
namespace {

// Runs ShowError and hands the open box to inspect before it is dismissed.
void InspectBox(const std::string& text, const std::function<void(QMessageBox*)>& inspect)
{
    MessageBoxReporter reporter;
    bool inspected = false;
    // Queued before ShowError because that call blocks. The timer fires inside the box's own event
    // loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspected = true;
        // A fatal assertion in the callback leaves only the callback, so the box is still rejected
        // and ShowError can return.
        inspect(box);
        box->reject();
    });
    reporter.ShowError(text);
    EXPECT_TRUE(inspected) << "ShowError returns only once the box is dismissed";
}

TEST(MessageBoxReporter, ModalErrorBoxWithOneOkButtonCentredOnTheScreen)
{
    InspectBox("FT_SetBitMode  - Invalid handle...", [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Fehler");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), "FT_SetBitMode  - Invalid handle...");
        // Fatal, because the next line takes the first button of the list.
        ASSERT_EQ(box->buttons().size(), 1);
        auto* ok = qobject_cast<QPushButton*>(box->buttons().first());
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(box->defaultButton(), ok);
        EXPECT_EQ(box->escapeButton(), ok);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer rectangle centres are rounded, so a couple of pixels of distance are allowed.
        EXPECT_LE((box->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    });  // dismissed with Esc, which presses OK
}

TEST(MessageBoxReporter, FileNamesKeepTheirLetters)
{
    // One ü is typed as a letter and the other as its two UTF-8 bytes. Text taken as Latin-1 would
    // show two characters for each, and the comparison would fail.
    InspectBox("Cannot read /home/jürgen/fehler\xC3\xBC.bin: Input/output error", [](QMessageBox* box) {
        EXPECT_EQ(box->text(), QString::fromUtf8("Cannot read /home/jürgen/fehlerü.bin: Input/output error"));
    });
}

TEST(MessageBoxReporter, ALongFileNameIsShortenedInTheMiddleAndTheBoxFitsTheScreen)
{
    // The name has 5 + 200 + 8 = 213 characters, with its telling parts at both ends.
    const std::string name = "/tmp/" + std::string(200, 'x') + "-end.bin";
    InspectBox("Cannot read " + name + ": Is a directory", [](QMessageBox* box) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().width();
        QWidget* ok = box->buttons().first();
        // A button's own position is relative to its parent, so it is mapped to screen coordinates
        // before the comparison.
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        EXPECT_TRUE(box->text().startsWith("Cannot read /tmp/xxx"));
        EXPECT_TRUE(box->text().endsWith("-end.bin: Is a directory")) << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(QChar(0x2026))) << "the middle gives way";
    });
}

// A termination signal waits for no one: the open box closes, later ones never show, and
// the open-file dialog is cancelled before and after it shows.
TEST(MessageBoxReporter, NobodyAnsweringAnyMoreClosesTheOpenBoxAndPassesOverLaterOnes)
{
    // Both ShowError calls must use this one reporter, because the second relies on it remembering
    // CloseAll.
    MessageBoxReporter reporter;
    bool wasOpen = false;
    QTimer::singleShot(0, [&] {
        wasOpen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        reporter.CloseAll();
    });
    reporter.ShowError("FT_Open  - Device not found...");
    EXPECT_TRUE(wasOpen);
    bool shown = false;
    // Should a box open after all, this closes it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() != nullptr;
        if (shown)
            QApplication::activeModalWidget()->close();
    });
    reporter.ShowError("FT_SetBitMode  - Invalid handle...");
    EXPECT_FALSE(shown);
    // With no box there was no event loop to fire the timer, so it is still pending. It runs here,
    // while the local flag it refers to still exists.
    QApplication::processEvents();
}

TEST(OpenDialogChooser, NobodyAnsweringAnyMoreCancelsTheDialog)
{
    OpenDialogChooser files;
    bool wasOpen = false;
    QTimer::singleShot(0, [&] {
        wasOpen = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
        files.CancelAll();
    });
    // A cancelled choice comes back as an empty name; QString() compares equal to both a null and
    // an empty string.
    EXPECT_EQ(files.ChooseImageFile(nullptr, QStringLiteral("*.bin")), QString());
    EXPECT_TRUE(wasOpen);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() != nullptr;
        if (shown)
            QApplication::activeModalWidget()->close();
    });
    // The same chooser is asked again after CancelAll, and now has to return the empty name
    // without showing a dialog.
    EXPECT_EQ(files.ChooseImageFile(nullptr, QStringLiteral("*.bin")), QString());
    EXPECT_FALSE(shown);
    // Runs the timer left over from the second ask before its captured flag goes out of scope.
    QApplication::processEvents();
}

}  // namespace
}  // namespace varnox
