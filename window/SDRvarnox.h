// The main window: every control of the receiver, bound to the core by thin handlers.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include <string>
#include <vector>

#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "receiver/Receiver.h"
#include "tuning/FrequencyPlan.h"
#include "window/ActionGate.h"
#include "window/ImageFileChooser.h"

class QLabel;

namespace varnox {
class Announcement;
}
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace varnox {

class TForm1 : public QWidget, private ReceiverListener {
    Q_OBJECT

public:
    // When the controls are made: with the window, or by MakeControls(), which the
    // program calls while the start-up tuning waits for the PLL to settle.
    enum class Controls { Now, Later };

    // Every stream goes to the adapter with adapterSerialNumber, or to device index 0.
    TForm1(FtDriver& driver, ErrorReporter& reporter, Pause& pause, ImageFileChooser& files,
           std::optional<std::string> adapterSerialNumber = std::nullopt, Controls controls = Controls::Now,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Makes the controls, as they start, then shows on them what the receiver holds now, as
    // if they had followed it from the start; once only. Before it, changes of the
    // receiver draw nothing.
    void MakeControls();

    // The start-up sequence; runs while the window is still hidden, before show(), as one
    // action of the gate. A start plan (from --frequency or the last tuning) replaces the
    // 2...10 MHz band and the designed count 1212; a start offset (the last tuning's)
    // replaces the designed +15 kHz.
    void FormCreate(const std::optional<FrequencyPlan>& start = std::nullopt,
                    std::optional<int> startOffsetKhz = std::nullopt);

    // Band buttons.
    void CMD1_4Click();
    void CMD2_8Click();
    void Cmd4_16Click();
    void Cmd10_40Click();
    void Cmd25_100Click();
    void CmdhighClick();
    // Scroll bars: tuning, offset, crystal trim, preselector.
    void ScrollBar1Change();
    void ScrollBar2Change();
    void ScrollBar3Change();
    void ScrollBar4Change();
    // Input selector and attenuator.
    void Mux0Click();
    void Mux1Click();
    void Mux2Click();
    void Mux3Click();
    void Mux4Click();
    void Mux5Click();
    void Mux6Click();
    void Mux7Click();
    void db0Click();
    void db10Click();
    void db20Click();
    // EEPROM store and image uploads.
    void Button1Click();
    void FlashBinClick();
    void RAMbinClick();

    // Moves the preselector along its curve for the tuning position in force.
    void TrackPreselector();

    // Closes the window now, or, while an action runs, as soon as it and its boxes have ended.
    void RequestClose();
    // Whether anyone asked to close the window so far, carried out or still waiting.
    bool CloseRequested() const { return closeRequested_; }

    // Every action of the window passes through here, one at a time.
    ActionGate Gate;

private:
    // The boxes of the adapter layer and of a failed read, each a nested loop of its action.
    class GatedReporter final : public ErrorReporter {
    public:
        GatedReporter(ActionGate& gate, ErrorReporter& boxes) : gate_(gate), boxes_(boxes) {}
        void ShowError(const std::string& text) override;

    private:
        ActionGate& gate_;
        ErrorReporter& boxes_;
    };

    GatedReporter reporter_;
    // The receiver this window drives: its handlers call into it, and its controls show
    // what it holds.
    Receiver receiver_;

public:
    // The receiver, for the front ends that drive it beside the window (through Gate).
    Receiver& Rx() { return receiver_; }
    const Receiver& Rx() const { return receiver_; }

signals:
    // After the controls have drawn a change of the receiver (a ReceiverChange), for the
    // windows beside this one that draw it too.
    void receiverChanged(int change);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What the controls start at: the receiver's values before its start-up.
    struct DesignedValues {
        int countMin, countMax, count, offsetKhz, trim, preselector;
    };
    void BuildControls();
    void CreateControls(const DesignedValues& start);
    void FitIntoFrame();
    void ConnectHandlers();
    void ReceiverChanged(ReceiverChange change) override;
    void UploadImageFile(std::uint8_t chipAddress);
    void LetGoOfScrollBars();

    ImageFileChooser& files_;
    DesignedValues designed_;
    bool controlsMade_ = false;
    std::vector<ReceiverChange> missedChanges_;  // reported before the controls were made
    bool frameFitted_ = false;
    int frameChecks_ = 0;
    bool closePending_ = false;
    bool closeRequested_ = false;

    QPushButton* FlashBin = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QPushButton* RAMbin = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CMD1_4 = nullptr;
    QPushButton* CMD2_8 = nullptr;
    QPushButton* Cmd4_16 = nullptr;
    QPushButton* Cmd10_40 = nullptr;
    QPushButton* Cmd25_100 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QPushButton* Cmdhigh = nullptr;
    QPushButton* Mux[8] = {};
    QPushButton* db10 = nullptr;
    QPushButton* db20 = nullptr;
    QPushButton* db0 = nullptr;
    QScrollBar* ScrollBar3 = nullptr;
    QScrollBar* ScrollBar4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;

    QLabel* LabelFmin = nullptr;
    QLabel* Freq = nullptr;
    QLabel* LabelFmax = nullptr;
    QLabel* Offset = nullptr;
    // Empty until "Freq to EEPROM" has stored a tuning whole: then it says so, also to a
    // screen reader, which hears nothing of a click that opens no box.
    Announcement* StoreStatus = nullptr;
};

}  // namespace varnox
