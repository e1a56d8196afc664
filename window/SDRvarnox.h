// The main window: every control of the receiver, bound to the core by thin handlers.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include <string>
#include <vector>

#include "receiver/Receiver.h"
#include "receiver/ReceiverChange.h"
#include "session/Session.h"
#include "tuning/FrequencyPlan.h"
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

// A front end of the session: its handlers call into the session's receiver, and its
// controls show what the receiver holds.
class TForm1 : public QWidget, private SessionListener {
    Q_OBJECT

public:
    // When the controls are made: with the window, or by MakeControls(), which the
    // program calls while the start-up tuning waits for the PLL to settle.
    enum class Controls { Now, Later };

    TForm1(Session& session, ImageFileChooser& files, Controls controls = Controls::Now, QWidget* parent = nullptr);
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
                    std::optional<int> startOffsetKhz = std::nullopt, int startFineHz = 0);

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

    // Closes the window now, or, while an action runs, as soon as it and its boxes have ended.
    void RequestClose();
    // Whether anyone asked to close the window so far, carried out or still waiting.
    bool CloseRequested() const { return closeRequested_; }

private:
    Session& session_;
    Receiver& receiver_;

public:
    // Every action of the window passes through the session's gate, one at a time.
    ActionGate& Gate;
    // The receiver the window shows, for checking what it holds.
    Receiver& Rx() { return receiver_; }
    const Receiver& Rx() const { return receiver_; }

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
    void ReceiverChanged(ReceiverChange change);
    // What the session tells: each a change the panel draws.
    void BandEdgesChanged() override { ReceiverChanged(ReceiverChange::BandEdges); }
    void ReadoutChanged() override { ReceiverChanged(ReceiverChange::Readout); }
    void CountRangeChanged() override { ReceiverChanged(ReceiverChange::CountRange); }
    void CountChanged() override { ReceiverChanged(ReceiverChange::Count); }
    void OffsetChanged() override { ReceiverChanged(ReceiverChange::Offset); }
    void TrimChanged() override { ReceiverChanged(ReceiverChange::Trim); }
    void PreselectorChanged() override { ReceiverChanged(ReceiverChange::Preselector); }
    void NestedLoopOpening() override { LetGoOfScrollBars(); }
    void ActionEnded() override;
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
