#include "window/MessageBoxReporter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace varnox {

namespace {

QRect ScreenArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// A box centred on the screen with its frame and title bar, once the window manager has
// framed it; until then its client area is centred, which is all there is without one.
class CentredBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* e) override
    {
        const bool handled = QMessageBox::event(e);
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ActivationChange: CentreFrame(); break;
        default: break;
        }
        return handled;
    }

private:
    void CentreFrame()
    {
        if (centred_ || !isVisible() || windowHandle() == nullptr)
            return;
        const QMargins frame = windowHandle()->frameMargins();
        if (frame.isNull())
            return;
        centred_ = true;
        const QSize outer = size().grownBy(frame);
        const QPoint centre = ScreenArea().center();
        windowHandle()->setFramePosition(centre - QPoint(outer.width() / 2, outer.height() / 2));
    }

    bool centred_ = false;
};

// A file name has no blanks to wrap at: a long one is shortened in its middle, so that the
// box, its OK button included, stays on the screen.
QString FitWords(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (metrics.horizontalAdvance(word) > maxWidth)
            word = metrics.elidedText(word, Qt::ElideMiddle, maxWidth);
    return words.join(QLatin1Char(' '));
}

}  // namespace

void MessageBoxReporter::ShowError(const std::string& text)
{
    if (closing_)
        return;
    CentredBox box(QMessageBox::Critical, QStringLiteral("Fehler"), QString(), QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("AdapterErrorBox"));
    // The texts are ASCII but for file names, which arrive as the system's UTF-8.
    const int widest = qMax(200, qMin(ScreenArea().width() / 2, 500));
    box.setText(FitWords(QString::fromUtf8(text.c_str()), QFontMetrics(box.font()), widest));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // Centre on the screen rather than over the window, which may still be hidden.
    box.adjustSize();
    box.move(ScreenArea().center() - QPoint(box.width() / 2, box.height() / 2));
    open_.push_back(&box);
    box.exec();
    open_.pop_back();
}

void MessageBoxReporter::CloseAll()
{
    closing_ = true;
    for (QMessageBox* box : open_)
        box->accept();
}

}  // namespace varnox
