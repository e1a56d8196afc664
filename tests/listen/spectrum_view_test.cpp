// The spectrum view on Qt's offscreen platform, handed frames as the listening path makes
// them: what it draws at each zoom, what a click tunes to, peak hold, the waterfall drawn
// line by line against the same drawn whole, and what the keys, the menu and a screen
// reader get.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

#include "demod/Mode.h"
#include "listen/SpectrumView.h"

namespace varnox {
namespace {

// The colours the view draws with, as a listener sees them.
const QRgb PassbandRgb = qRgb(40, 70, 110);
const QRgb AverageRgb = qRgb(120, 230, 120);
const QRgb PeakRgb = qRgb(230, 170, 60);
const QRgb DialRgb = qRgb(255, 80, 80);
const QRgb OtherDialRgb = qRgb(90, 200, 255);
const QRgb OtherPassbandRgb = qRgb(30, 50, 75);

constexpr double Lo = 6060000;
constexpr double Dial = 6075000;

// The listening path's bins: 1024 at 48 kHz, 2048 at 96, 4096 at 192.
std::size_t BinsAt(int rate) { return static_cast<std::size_t>(rate / 48000 * 1024); }

// The bin whose centre is nearest a frequency of the band, for a frame taken at loHz.
std::size_t BinOf(double hz, double loHz, int rate)
{
    const std::size_t bins = BinsAt(rate);
    return static_cast<std::size_t>(std::lround((hz - loHz) / (static_cast<double>(rate) / bins))) + bins / 2;
}

double HzOfBin(std::size_t bin, double loHz, int rate)
{
    const std::size_t bins = BinsAt(rate);
    return loHz + (static_cast<double>(bin) - static_cast<double>(bins / 2)) * rate / static_cast<double>(bins);
}

struct Carrier {
    double hz;  // of the band
    float dbfs;
};

std::vector<float> Frame(int rate, float noiseDbfs, std::vector<Carrier> carriers = {}, double loHz = Lo)
{
    std::vector<float> frame(BinsAt(rate), noiseDbfs);
    for (const Carrier& c : carriers)
        frame.at(BinOf(c.hz, loHz, rate)) = c.dbfs;
    return frame;
}

QImage Picture(SpectrumView& view)
{
    view.clearFocus();  // the focus frame is not part of the picture
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The highest row holding that colour, and the middle of its run there; -1 for none.
QPoint Topmost(const QImage& picture, QRgb colour, int rows)
{
    for (int y = 0; y < rows; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0)
            return {(first + last) / 2, y};
    }
    return {-1, -1};
}

class SpectrumViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(660, 390);  // its size in the Listen window as it first opens
        view.SetTuning(Lo, Dial, am.lowHz, am.highHz);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Frames added and drawn one at a time, as the window's poll does.
    void Show(SpectrumView& into, const std::vector<float>& frame, int rate)
    {
        into.AddFrame(frame, rate);
        into.repaint();
    }

    const Passband am = PassbandEdges(Mode::Am, 6000);
    SpectrumView view;
};

TEST_F(SpectrumViewTest, AnSsbPassbandFillsMoreThanHalfTheViewAtTheDeepestZoomAt192Khz)
{
    const Passband usb = PassbandEdges(Mode::Usb, 2400);
    view.SetTuning(Lo, Dial, usb.lowHz, usb.highHz);
    view.AddFrame(Frame(192000, -150), 192000);
    const auto passbandWidth = [&] {
        const QImage picture = Picture(view);
        int left = picture.width();
        int right = -1;
        // Rows of the spectrum, where level labels cross it here and there.
        for (int y = 0; y < picture.height() / 4; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) == PassbandRgb) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    EXPECT_LT(passbandWidth(), 12) << "the whole 192 kHz: a sliver";
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&view, Qt::Key_Plus);
    ASSERT_EQ(view.Zoom(), 6);
    EXPECT_EQ(view.View().spanHz, 3000);
    EXPECT_GE(passbandWidth(), view.width() / 2);
    EXPECT_GT(view.View().XAt(Dial), 0) << "the dial stays in sight";
}

TEST_F(SpectrumViewTest, PeakHoldKeepsAVanishedCarrierUntilItsPeaksAreCleared)
{
    const double carrier = 6050000;
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_P);
    ASSERT_TRUE(view.CurrentState().peakHold);
    for (int i = 0; i < 10; ++i)
        Show(view, Frame(48000, -120, {{carrier, -30}}), 48000);
    for (int i = 0; i < 30; ++i)
        Show(view, Frame(48000, -120), 48000);
    const int rows = view.height() / 2 - 10;  // the spectrum's
    const QImage held = Picture(view);
    const QPoint peak = Topmost(held, PeakRgb, rows);
    const QPoint line = Topmost(held, AverageRgb, rows);
    ASSERT_GE(peak.y(), 0);
    ASSERT_GE(line.y(), 0);
    EXPECT_LT(peak.y() + 100, line.y()) << "the peak stands 90 dB above the noise the line now shows";
    EXPECT_NEAR(peak.x(), view.View().XAt(carrier), 1.5);

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_R);
    Show(view, Frame(48000, -120), 48000);
    // Held again from the frame after the reset: the noise, under the line of the same level.
    EXPECT_TRUE(view.CurrentState().peakHold);
    const QPoint cleared = Topmost(Picture(view), PeakRgb, rows);
    EXPECT_TRUE(cleared.y() < 0 || cleared.y() >= line.y() - 2) << "the carrier's peak is gone";
}

// A carrier drifting up 100 Hz a frame, the noise moving under it so that the colours
// that follow it differ from line to line, and the receiver retuned half-way: the picture
// is the same whether each line was drawn as it came, drawn whole from the lines kept, or
// some came while the view was hidden.
TEST_F(SpectrumViewTest, TheWaterfallDrawnLineByLineIsTheWaterfallDrawnWhole)
{
    const int frames = 230;  // more than the waterfall's rows: the ring wraps
    const auto loAt = [](int i) { return i < 120 ? Lo : Lo + 12000; };
    const auto frameAt = [&](int i) {
        const float noise = -120 + 4 * std::sin(i / 7.0f);
        return Frame(48000, noise, {{6050000.0 + 100 * i, -40}}, loAt(i));
    };
    SpectrumView hidden;
    hidden.resize(view.size());
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    for (int i = 0; i < frames; ++i) {
        for (SpectrumView* each : {&view, &hidden})
            each->SetTuning(loAt(i), Dial, am.lowHz, am.highHz);
        if (i == 50)
            hidden.hide();
        if (i == 160) {
            hidden.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
        }
        Show(view, frameAt(i), 48000);
        Show(hidden, frameAt(i), 48000);
    }
    const QImage lineByLine = Picture(view);
    view.ZoomIn();
    view.ZoomOut();
    const QImage whole = Picture(view);
    EXPECT_TRUE(lineByLine == whole) << "drawn whole from the lines kept";
    EXPECT_TRUE(Picture(hidden) == lineByLine) << "with 110 frames while hidden";

    // The newest line on top, each older one below it further down the band, with no
    // seam where the ring wraps and none where the receiver was retuned: each line at
    // its true frequency.
    const int waterfallRows = view.height() / 2 - 20;
    int newer = -1;
    for (int y = view.height() - waterfallRows; y < view.height() - 3; ++y) {
        int brightest = 0;
        int at = -1;
        for (int x = 3; x < lineByLine.width() - 3; ++x) {
            const QRgb p = lineByLine.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > brightest) {
                brightest = qRed(p) + qGreen(p) + qBlue(p);
                at = x;
            }
        }
        ASSERT_EQ(brightest, 3 * 255) << "row " << y << ": the carrier, white";
        if (newer >= 0) {
            EXPECT_LE(at, newer) << "row " << y;
            EXPECT_GE(at, newer - 3) << "row " << y;
        }
        newer = at;
    }
}

TEST_F(SpectrumViewTest, AClickTunesToWhatIsDrawnUnderThePointerAtEveryZoom)
{
    double tuned = 0;
    QObject::connect(&view, &SpectrumView::dialWanted, [&](double hz) { tuned = hz; });
    for (int rate : {48000, 96000, 192000}) {
        view.AddFrame(Frame(rate, -120), rate);
        view.ZoomWhole();
        for (int zoom = 0; zoom < view.ZoomStepsAtRate(); ++zoom, view.ZoomIn()) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, zoom " << zoom);
            ASSERT_EQ(view.Zoom(), zoom);
            const FrequencyView& shown = view.View();
            const double carrier = HzOfBin(BinOf(shown.leftHz + 0.7 * shown.spanHz, Lo, rate), Lo, rate);
            Show(view, Frame(rate, -120, {{carrier, -40}}), rate);
            const QPoint top = Topmost(Picture(view), AverageRgb, view.height() / 3);
            ASSERT_GE(top.x(), 0);
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(top.x(), 20));
            // Within half a column, or half a bin where a bin is wider, and the 10 Hz
            // a click rounds to.
            const double columnHz = shown.spanHz / shown.width;
            EXPECT_NEAR(tuned, carrier, std::max(columnHz, rate / static_cast<double>(BinsAt(rate))) / 2 + 10);
        }
    }
}

// Beside the chosen receiver (the view's own dial) every other one is marked where its
// dial is, through spectrum and waterfall, with its passband and its number; alone, the
// dial carries no number.
TEST_F(SpectrumViewTest, EveryReceiversDialIsMarkedWithItsNumberAndTheChosenOneStandsApart)
{
    view.AddFrame(Frame(48000, -150), 48000);
    const auto columnOf = [&](double hz) { return static_cast<int>(std::floor(view.View().XAt(hz))); };
    const auto rowsIn = [](const QImage& picture, int x, QRgb colour) {
        int rows = 0;
        for (int y = 0; y < picture.height(); ++y)
            rows += picture.pixel(x, y) == colour;
        return rows;
    };
    const int dial = columnOf(Dial);
    const QImage alone = Picture(view);
    EXPECT_NE(alone.pixel(dial + 3, 3), DialRgb) << "no number while alone";

    const Passband usb = PassbandEdges(Mode::Usb, 2400);
    view.SetReceivers(2, {{1, 6065000, am.lowHz, am.highHz}, {3, 6050000, usb.lowHz, usb.highHz}});
    const QImage marked = Picture(view);
    for (double hz : {6065000.0, 6050000.0}) {
        SCOPED_TRACE(hz);
        const int x = columnOf(hz);
        EXPECT_EQ(rowsIn(alone, x, OtherDialRgb), 0);
        EXPECT_GT(rowsIn(marked, x, OtherDialRgb), marked.height() * 3 / 4) << "through spectrum and waterfall";
        EXPECT_EQ(marked.pixel(x + 2, 2), OtherDialRgb) << "its number's box";
    }
    EXPECT_GT(rowsIn(marked, dial, DialRgb), marked.height() * 3 / 4) << "the chosen one's dial as before";
    EXPECT_EQ(marked.pixel(dial + 3, 3), DialRgb) << "its number's box filled";
    // Receiver 3's passband lies above its dial (upper sideband), none below it.
    EXPECT_GT(rowsIn(marked, columnOf(6050000 + 1500), OtherPassbandRgb), 0);
    EXPECT_EQ(rowsIn(marked, columnOf(6050000 - 1500), OtherPassbandRgb), 0);

    view.SetReceivers(1, {});
    EXPECT_EQ(rowsIn(Picture(view), columnOf(6065000), OtherDialRgb), 0) << "gone with the receivers";
}

TEST_F(SpectrumViewTest, KeysChangeWhatShowsAndAScreenReaderHearsWhatChangedFirst)
{
    view.AddFrame(Frame(48000, -120), 48000);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    QSignalSpy changes(&view, &SpectrumView::stateChanged);
    const auto& state = [&] { return view.CurrentState(); };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* heard;
        std::function<bool()> holds;
    } steps[] = {
        {Qt::Key_Plus, Qt::NoModifier, "Span 24 kHz around the dial;", [&] { return state().spanHz == 24000; }},
        {Qt::Key_Plus, Qt::ShiftModifier, "Span 12 kHz around the dial;", [&] { return state().spanHz == 12000; }},
        {Qt::Key_Minus, Qt::NoModifier, "Span 24 kHz around the dial;", [&] { return state().spanHz == 24000; }},
        {Qt::Key_0, Qt::NoModifier, "The whole passband, 48 kHz;", [&] { return state().spanHz == 0; }},
        {Qt::Key_Up, Qt::ShiftModifier, "Scale \u22125 to \u2212125 dBFS;",
         [&] { return state().referenceDbfs == -5 && !state().coloursFollowNoise; }},
        {Qt::Key_Down, Qt::ControlModifier, "Scale \u22125 to \u2212135 dBFS;", [&] { return state().rangeDb == 130; }},
        {Qt::Key_C, Qt::NoModifier, "Colours follow the noise;", [&] { return state().coloursFollowNoise; }},
        {Qt::Key_A, Qt::NoModifier, "Averaging 2 frames;", [&] { return state().averageFrames == 2; }},
        {Qt::Key_A, Qt::NoModifier, "Averaging 4 frames;", [&] { return state().averageFrames == 4; }},
        {Qt::Key_A, Qt::ShiftModifier, "Averaging 2 frames;", [&] { return state().averageFrames == 2; }},
        {Qt::Key_P, Qt::NoModifier, "Peak hold on;", [&] { return state().peakHold; }},
        {Qt::Key_R, Qt::NoModifier, "Peaks cleared;", [&] { return state().peakHold; }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.heard);
        QTest::keyClick(&view, s.key, s.modifiers);
        EXPECT_TRUE(view.accessibleDescription().startsWith(QString::fromUtf8(s.heard)))
            << view.accessibleDescription().toStdString();
        EXPECT_TRUE(s.holds());
    }
    EXPECT_EQ(changes.count(), 11) << "every change but clearing the peaks";
    // What changed first, then the rest of what is in force.
    EXPECT_EQ(view.accessibleDescription().toStdString(),
              "Peaks cleared; the whole passband, 48 kHz, scale \u22125 to \u2212135 dBFS, averaging 2 frames, "
              "peak hold on, colours follow the noise.");
    // The dial's keys stay as they were; to assistive technology the dial is the view's value.
    double wanted = 0;
    QObject::connect(&view, &SpectrumView::dialWanted, [&](double hz) { wanted = hz; });
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(wanted, Dial + 100);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(wanted, Dial - 1000);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Slider);
    view.SetTuning(Lo, Dial + 100, am.lowHz, am.highHz);
    ASSERT_NE(reader->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(reader->valueInterface()->currentValue().toDouble(), 6075.1);
    EXPECT_EQ(reader->text(QAccessible::Value), "6075.100 kHz");
    // The focus gone, the next visit hears what is in force and the keys.
    view.clearFocus();
    EXPECT_TRUE(view.accessibleDescription().startsWith(
        QString::fromUtf8("The whole passband, 48 kHz, scale \u22125 to \u2212135 dBFS, averaging 2 frames, peak hold on, "
                          "colours follow the noise. Arrows step the dial by 100 Hz")))
        << view.accessibleDescription().toStdString();
}

TEST_F(SpectrumViewTest, TheMenuOffersWhatTheKeysDo)
{
    view.AddFrame(Frame(48000, -120), 48000);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    QAction* hold = nullptr;
    for (QAction* action : menu->actions()) {
        offered << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        if (action->text().startsWith(QStringLiteral("&Peak hold")))
            hold = action;
    }
    EXPECT_EQ(offered.join(QLatin1Char('|')).toStdString(),
              "Add a receiver here||Zoom in|Zoom out|Whole passband||Reference up 5 dB|Reference down 5 dB|Narrower range|Wider range|"
              "|Averaging|Peak hold|Clear peaks|Colours follow the noise");
    ASSERT_NE(hold, nullptr);
    hold->trigger();
    EXPECT_TRUE(view.CurrentState().peakHold);
    menu->close();

    // A receiver asked for by the mouse's menu comes where the menu was opened; from the
    // keyboard's, nowhere in particular (0).
    QSignalSpy wanted(&view, &SpectrumView::receiverWanted);
    const auto addFrom = [&](QContextMenuEvent::Reason reason, QPoint at) {
        QContextMenuEvent asked(reason, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &asked);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        popup->actions().at(0)->trigger();
        popup->close();
    };
    addFrom(QContextMenuEvent::Mouse, QPoint(500, 20));
    addFrom(QContextMenuEvent::Keyboard, QPoint());
    ASSERT_EQ(wanted.size(), 2);
    EXPECT_NEAR(wanted[0][0].toDouble(), view.View().ColumnHz(500), 10);
    EXPECT_EQ(wanted[1][0].toDouble(), 0);
}

TEST_F(SpectrumViewTest, WhatTheListenerSetIsKeptAndWhatASettingsFileCannotHoldIsBroughtInside)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("VarnoxSDR.conf")), QSettings::IniFormat);
    const QString prefix = QStringLiteral("Listen/spectrum/");
    view.AddFrame(Frame(48000, -120), 48000);
    view.SetReferenceDbfs(-30);
    view.SetRangeDb(80);
    view.SetAverageFrames(8);
    view.SetPeakHold(true);
    view.ZoomIn();
    view.ZoomIn();
    const SpectrumView::State set = view.CurrentState();
    EXPECT_EQ(set, (SpectrumView::State{-30, 80, false, 8, true, 12000}));
    set.Save(settings, prefix);

    SpectrumView again;
    again.SetState(SpectrumView::State::Load(settings, prefix));
    EXPECT_EQ(again.CurrentState(), set);
    // The same span at another rate: four steps from 192 kHz.
    again.AddFrame(Frame(192000, -120), 192000);
    EXPECT_EQ(again.Zoom(), 4);
    EXPECT_EQ(again.View().spanHz, 12000);

    settings.setValue(prefix + QStringLiteral("reference"), 999);
    settings.setValue(prefix + QStringLiteral("range"), -4);
    settings.setValue(prefix + QStringLiteral("averageFrames"), 0);
    settings.setValue(prefix + QStringLiteral("span"), QStringLiteral("wide"));
    again.SetState(SpectrumView::State::Load(settings, prefix));
    EXPECT_EQ(again.CurrentState(), (SpectrumView::State{MaxReferenceDbfs, MinRangeDb, false, 1, true, 0}));
    EXPECT_EQ(again.Zoom(), 0);
}

}  // namespace
}  // namespace varnox
