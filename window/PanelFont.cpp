#include "window/PanelFont.h"

#include <QStringList>

namespace varnox {

QFont PanelFont(int pixelSize)
{
    // The layout's fixed button widths were made for a narrow 8 point face; the
    // fallbacks are ordered by how close their widths come to it. The font matcher takes
    // the first one installed, which spares start-up a scan of every installed family.
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace varnox
