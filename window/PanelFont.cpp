#include "window/PanelFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace varnox {

QFont PanelFont(int pixelSize)
{
    // The layout's fixed button widths were made for a narrow 8 point face; the
    // fallbacks are ordered by how close their widths come to it.
    static const QStringList preferred = {
        QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"),
    };
    const QStringList installed = QFontDatabase::families();
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    for (const QString& family : preferred) {
        if (installed.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace varnox
