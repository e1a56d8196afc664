// A push button that Enter and keypad Enter press as Space does.
#pragma once

#include <QPushButton>

#include <optional>

namespace varnox {

// Qt's buttons take Enter only when they are a dialog's default; the panel's buttons were
// made for a desktop where Enter on a focused button presses it. Enter goes down and up
// exactly as Space does, so a held key still clicks once, on release.
class PanelButton final : public QPushButton {
    Q_OBJECT

public:
    PanelButton(const QString& text, QWidget* parent);

    // For a button of a group (band, input, attenuator step): whether it is the one in
    // force. Assistive technology is told it as a checked state; the look stays as it is,
    // since the panel never showed a selection. Nothing set: a plain button.
    void SetInForce(bool inForce);
    std::optional<bool> InForce() const { return inForce_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::optional<bool> inForce_;
};

}  // namespace varnox
