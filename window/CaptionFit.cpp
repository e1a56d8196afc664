/*
 * Measures a push button's caption against the area its style leaves for contents, and lowers the
 * font size until it fits. The check and the fitting share one test, so they agree.
 */
#include "window/CaptionFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace varnox {

namespace {

// Below this the caption would be unreadable anyway; it is clipped then, as before.
constexpr int SmallestPixels = 6;

bool FitsIn(const QPushButton* button, const QFont& font)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The trial font's metrics replace the button's own, so a size can be tested without setting
    // it.
    option.fontMetrics = QFontMetrics(font);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return QFontMetrics(font).horizontalAdvance(button->text()) <= contents.width();
}

int PixelSize(const QFont& font)
{
    // A font set in points has a pixelSize() of -1.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

}  // namespace

bool CaptionFits(const QPushButton* button) { return FitsIn(button, button->font()); }

void FitCaption(QPushButton* button)
{
    if (CaptionFits(button))
        return;
    QFont font = button->font();
    // From 13 pixels the trials are 12, 11 and so on; if none fits, 6 stays.
    for (int pixels = PixelSize(font) - 1; pixels >= SmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (FitsIn(button, font))
            break;
    }
    button->setFont(font);
}

}  // namespace varnox
