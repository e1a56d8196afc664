// Every button caption fits the button it was designed for, in the face the window finds
// among the fonts the package brings (Liberation Sans; DejaVu Sans is too wide).
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

TEST(Captions, FitTheirDesignedButtons)
{
    auto rig = WindowRig::Started();
    const auto buttons = rig->form.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The label is drawn into the style's contents rectangle and clipped there.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width())
            << '"' << button->text().toStdString() << "\" in " << QFontInfo(button->font()).family().toStdString();
    }
}

}  // namespace
}  // namespace varnox::test
