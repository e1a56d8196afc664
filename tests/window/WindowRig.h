// The main window built on recording stand-ins, with lookups of its controls by name.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/I2cDecoder.h"
#include "tests/support/Recorders.h"
#include "session/Session.h"
#include "window/ImageFileChooser.h"
#include "window/QtEventLoop.h"
#include "window/SDRvarnox.h"

namespace varnox::test {

// Returns the path a test put there, as if the user had picked it; empty = cancelled.
class FixedChooser final : public ImageFileChooser {
public:
    QString ChooseImageFile(QWidget*, const QString& presetName) override
    {
        presets.push_back(presetName);
        return path;
    }
    QString path;
    std::vector<QString> presets;
};

// Where a part of a scroll bar (an arrow, the trough either side of the thumb, the thumb)
// is drawn, in the bar's own coordinates.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part);

// The start-up as the program wires it: one action of the window's gate.
inline void StartWindow(TForm1& form, const std::optional<FrequencyPlan>& plan = std::nullopt,
                        std::optional<int> offsetKhz = std::nullopt)
{
    form.Gate.Run([&] { form.FormCreate(plan, offsetKhz); });
}

struct WindowRig {
    Timeline timeline;
    RecordingDriver driver{&timeline};
    RecordingReporter reporter{&timeline};
    RecordingPause pause{&timeline};
    FixedChooser files;
    QtEventLoop loop;
    Session session{driver, reporter, pause, loop};
    TForm1 form{session, files};

    // A window that has run its start-up; the recordings are cleared afterwards unless kept.
    static std::unique_ptr<WindowRig> Started(bool keepRecords = false);
    void ClearRecords();

    template <typename T>
    T* Get(const char* name)
    {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return widget;
    }
    QScrollBar* Bar(const char* name) { return Get<QScrollBar>(name); }
    QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
    QString Text(const char* name) { return Get<QLabel>(name)->text(); }

    // The bytes of every write so far, decoded, one text per write; each write decoded
    // from the line state the write before it left.
    std::vector<std::string> DecodedWrites() const;
    // Line state before the first recorded write: low at power-up, idle once cleared.
    std::uint8_t linesBeforeRecords = 0x00;
};

}  // namespace varnox::test
