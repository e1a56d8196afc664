#include "window/MessageBoxReporter.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace varnox {

void MessageBoxReporter::ShowError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                    QString::fromLatin1(text.c_str()), QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("AdapterErrorBox"));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // Centre on the screen rather than over the window, which may still be hidden.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

}  // namespace varnox
