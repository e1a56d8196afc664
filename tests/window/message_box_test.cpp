// The program's error box as the user meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "window/MessageBoxReporter.h"

namespace varnox {
namespace {

TEST(MessageBoxReporter, ModalErrorBoxWithOneOkButtonCentredOnTheScreen)
{
    MessageBoxReporter reporter;
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspected = true;
        EXPECT_EQ(box->windowTitle(), "Fehler");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), "FT_SetBitMode  - Invalid handle...");
        ASSERT_EQ(box->buttons().size(), 1);
        auto* ok = qobject_cast<QPushButton*>(box->buttons().first());
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(box->defaultButton(), ok);
        EXPECT_EQ(box->escapeButton(), ok);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE((box->frameGeometry().center() - screen.center()).manhattanLength(), 2);
        box->reject();  // Esc presses OK
    });
    reporter.ShowError("FT_SetBitMode  - Invalid handle...");
    EXPECT_TRUE(inspected) << "ShowError returns only once the box is dismissed";
}

}  // namespace
}  // namespace varnox
