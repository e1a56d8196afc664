// Every button caption fits its designed button in the face the window finds, in the
// styles Qt brings: a caption too wide for its button gets the largest font size that
// fits, and one that fits keeps the panel's font. A second run of these tests sees only
// DejaVu Sans, which is wider than the faces the panel was laid out for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QStyle>
#include <QStyleFactory>

#include "tests/window/WindowRig.h"
#include "window/CaptionFit.h"
#include "window/PanelFont.h"

namespace varnox::test {
namespace {

// The application's style for the life of a test, then the one before.
class StyleForTest {
public:
    explicit StyleForTest(const QString& name) : before_(QApplication::style()->name())
    {
        QApplication::setStyle(QStyleFactory::create(name));
    }
    ~StyleForTest() { QApplication::setStyle(QStyleFactory::create(before_)); }

private:
    QString before_;
};

int Pixels(const QFont& font) { return QFontInfo(font).pixelSize(); }

TEST(Captions, FitTheirDesignedButtonsChangingOnlyThoseThatWouldNot)
{
    // Set by the run that sees one face only: that face is the one in use.
    const QString onlyFace = qEnvironmentVariable("VARNOX_ONLY_FACE");
    for (const char* style : {"fusion", "windows"}) {
        SCOPED_TRACE(style);
        StyleForTest styled{QString::fromLatin1(style)};
        auto rig = WindowRig::Started();
        const auto buttons = rig->form.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 20);
        int shrunk = 0;
        for (QPushButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString() + " \"" + button->text().toStdString() + '"');
            EXPECT_TRUE(CaptionFits(button)) << "in " << QFontInfo(button->font()).family().toStdString() << ' '
                                             << Pixels(button->font()) << " px";
            if (!onlyFace.isEmpty()) {
                EXPECT_EQ(QFontInfo(button->font()).family(), onlyFace);
            }
            // The same button in the panel's font: where it fits, nothing may change; where
            // not, one pixel more would no longer fit.
            QPushButton designed(button->text());
            designed.setGeometry(button->geometry());
            QFont font = PanelFont(PanelFontPixels);
            designed.setFont(font);
            if (CaptionFits(&designed)) {
                EXPECT_EQ(button->font(), rig->form.font());
                continue;
            }
            ++shrunk;
            EXPECT_LT(Pixels(button->font()), PanelFontPixels);
            font.setPixelSize(Pixels(button->font()) + 1);
            designed.setFont(font);
            EXPECT_FALSE(CaptionFits(&designed)) << "shrunk more than needed";
        }
        if (onlyFace == QStringLiteral("DejaVu Sans")) {
            EXPECT_GE(shrunk, 3) << "DejaVu Sans is too wide for the three lowest bands";
        }
    }
}

}  // namespace
}  // namespace varnox::test
