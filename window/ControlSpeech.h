// What a screen reader says of each control of the main window, kept up to date.
#pragma once

#include <QObject>
#include <QString>

#include "receiver/Receiver.h"
#include "session/Session.h"

class QWidget;

namespace varnox {

// Gives every control a name in the listener's terms and each scroll bar a description of
// what it sets; ties the "Offset" and "Xtal" labels to their bars; makes the readout the
// tuning bar's value text and the offset in kHz the offset bar's. After each action (and
// when the window is shown) it marks the band, input and attenuator step in force and
// tells assistive technology of the values that changed. The window's look is untouched.
class ControlSpeech final : public QObject, private SessionListener {
    Q_OBJECT

public:
    // The window's controls must exist already; the helper lives as the window's child.
    ControlSpeech(QWidget& window, Session& session);
    ~ControlSpeech() override;

    void Refresh();

    // What a bar last told assistive technology.
    struct Told {
        QString text;
        int position = 0;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T>
    T* Find(const char* name) const;
    void Describe();
    void MarkInForce();
    void ActionEnded() override { Refresh(); }

    QWidget& window_;
    Session& session_;
    const Receiver& receiver_;
    Told toldTuning_;
    Told toldOffset_;
};

}  // namespace varnox
