/*
 * Turns a file of planned recordings into timed recordings, one at a time. Step is the hub: it
 * rereads the file, ends a recording whose time is up, reports missed plans, begins what is due,
 * and sets the alarm that calls Step again. The recorder's news comes back through the event queue
 * with the serial of its recording, so late news cannot touch a newer one. Recorded, missed and
 * failed plans go into done_ before the file is changed, so a file that cannot be written does not
 * bring them back during this run.
 */
#include "window/RecordingScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cstdio>

#include "stations/RecordingFile.h"
#include "stations/RecordingQueue.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString What(const RecordingPlan& plan) { return Text(Describe(plan)); }

// "59 min 58 s", "1 h 2 min", "12 s".
QString Length(const RecordingResult& result)
{
    // Whole seconds, rounded down: 172799 frames at 48000 give 3. A rate of zero counts as 0 s
    // instead of dividing by it.
    const std::uint64_t seconds = result.sampleRate > 0 ? result.frames / static_cast<std::uint64_t>(result.sampleRate) : 0;
    QString text;
    // 3725 s gives 1 h and 62 % 60 = 2 min; from an hour up, the odd seconds are left out.
    if (seconds >= 3600)
        text = QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    else if (seconds >= 60)
        text = QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    else
        text = QStringLiteral("%1 s").arg(seconds);
    if (result.lostFrames > 0)
        text += QStringLiteral(", %1 samples lost").arg(result.lostFrames);
    return text;
}

}  // namespace

RecordingScheduler::RecordingScheduler(Session& session, UtcAlarm& alarm, QString plansFile, QString folder,
                                       Listening listening, QObject* parent)
    : QObject(parent),
      session_(session),
      alarm_(alarm),
      plansFile_(std::move(plansFile)),
      folder_(std::move(folder)),
      listening_(std::move(listening))
{
}

RecordingScheduler::~RecordingScheduler()
{
    // The alarm is borrowed and its callback holds a bare this, so the wake-up is withdrawn before
    // the object goes.
    alarm_.Cancel();
    // The program ends: what was recorded stays, and the plan is done with.
    if (underway_)
        Finish(QStringLiteral("VarnoxSDR ended"), true);
}

void RecordingScheduler::Start() { Step(); }

std::optional<RecordingPlan> RecordingScheduler::Recording() const
{
    if (!underway_)
        return std::nullopt;
    return underway_->plan;
}

void RecordingScheduler::Reload()
{
    const RecordingLoad load = ReadRecordingFile(QFile::encodeName(plansFile_).toStdString());
    if (!load.read) {
        // What was read before stands until the file reads again.
        const QString error = Text(load.error);
        // The file is read at every step, so the same error would be said again each time; only a
        // changed text is news.
        if (error != readError_)
            Say(QStringLiteral("Cannot read the planned recordings: %1. Nothing is planned or cancelled until it can be "
                               "read")
                    .arg(error),
                true);
        readError_ = error;
        return;
    }
    // Forgotten on success, so that the same error is said again if it returns later.
    readError_.clear();
    const QString unread = Text(load.book.Unread().Text());
    if (!unread.isEmpty() && unread != unread_)
        Say(QFileInfo(plansFile_).fileName() + QStringLiteral(": ") + unread);
    // Stored even when empty: text that goes away and comes back is reported anew.
    unread_ = unread;
    plans_.clear();
    // What was dealt with is gone, even where the file could not be changed to say so.
    for (const RecordingPlan& plan : load.book.Plans())
        if (std::find(done_.begin(), done_.end(), plan) == done_.end())
            plans_.push_back(plan);
}

void RecordingScheduler::Step()
{
    // Read once, so that ending, queueing and beginning within one step all judge by the same
    // moment.
    const std::chrono::sys_seconds now = alarm_.Now();
    Reload();
    // The end is exclusive and comes from the copy in underway_, not from the file just reread.
    // Finishing comes before the queue is consulted: with plans for 10:00 to 11:00 and 11:00 to
    // 12:00, the step at 11:00 frees the receiver before asking what is due.
    if (underway_ && now >= underway_->plan.end)
        Finish(underway_->started ? QString() : QStringLiteral("listening had not started by its end"),
               !underway_->started);
    // A plan that cannot start is dropped; the next may be due at once.
    std::optional<std::chrono::sys_seconds> wake;
    // Each further pass follows a Begin that failed and dropped its plan, so the queue shrinks
    // until nothing is due or a recording is under way.
    for (;;) {
        const QueueStep step = StepAt(plans_, now, Recording());
        for (const RecordingPlan& missed : step.missed) {
            // Two spans overlap when each starts before the other ends; spans that merely touch do
            // not count.
            const bool held = underway_ && missed.start < underway_->plan.end && underway_->plan.start < missed.end;
            Say(QStringLiteral("Missed: %1. It was over before it could be recorded: %2")
                    .arg(What(missed), held ? QStringLiteral("another recording held the receiver")
                                            : QStringLiteral("VarnoxSDR was not running at its time")),
                true);
        }
        Drop(step.missed);
        wake = step.wake;
        if (!step.due)
            break;
        Begin(*step.due, now);
        if (underway_) {
            // The wake found before Begin was worked out with no recording under way, so the queue
            // is asked again now that there is one.
            wake = StepAt(plans_, now, Recording()).wake;
            break;
        }
    }
    if (wake)
        alarm_.WakeAt(*wake, [this] { Step(); });
    else
        alarm_.Cancel();
    emit plansChanged();
}

void RecordingScheduler::Begin(const RecordingPlan& plan, std::chrono::sys_seconds now)
{
    // Leaves underway_ empty, which is how Step learns that it has to try the next plan.
    const auto fail = [&](const QString& why) {
        Say(QStringLiteral("Not recorded: %1: %2").arg(What(plan), why), true);
        Drop({plan});
    };
    if (!QDir().mkpath(folder_))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(folder_));
    // mkpath also succeeds for a folder that already exists, so whether it can be written to is a
    // separate question.
    const QFileInfo folder(folder_);
    if (!folder.isDir() || !folder.isWritable())
        return fail(QStringLiteral("the folder %1 is not writable").arg(folder_));
    QString error;
    BroadcastRecorder* recorder = listening_(&error);
    if (recorder == nullptr)
        return fail(QStringLiteral("listening cannot start: %1").arg(error));

    // Set before the recorder is called and the tuning posted, because both check their serial
    // against it later. A fresh number per attempt tells two recordings of equal plans apart.
    underway_ = Underway{plan, FreePath(plan, now), recorder, false, now, ++serial_};
    const unsigned serial = serial_;
    const QPointer<RecordingScheduler> self(this);
    // Handled as an event of its own, whenever the recorder tells it: never inside a step.
    recorder->BeginRecording({underway_->path, plan.format, TagsFor(plan, now)}, [self, serial](const RecordingNews& news) {
        QMetaObject::invokeMethod(
            self, [self, serial, news] {
                if (self)
                    self->News(serial, news);
            },
            Qt::QueuedConnection);
    });
    // Listening is on from here, so the dial lands on the frequency to the Hz; the width is
    // the one the mode last had, as the listener left it. Posted, not run: the adapter's
    // boxes of a receiver that is not there would hold this step until someone closed them.
    const double hz = plan.kHz * 1000;
    // Copied, because plan is a reference that may be gone when the posted action runs.
    const Mode mode = plan.mode;
    session_.Gate().Post([this, hz, mode, serial] {
        const std::optional<Sent> sent = session_.TuneToHz(hz);
        // The receivers beside the first keep the local oscillator: what would be recorded
        // is another frequency.
        if (sent && sent->held) {
            // By the time this runs the recording may have ended or given way to another, which
            // must not be stopped for this one's frequency.
            if (underway_ && underway_->serial == serial) {
                Finish(QStringLiteral("its frequency is outside the passband the receivers in the Listen window "
                                      "share (remove receivers 2 to 4 there)"),
                       true);
                Step();
            }
            return;
        }
        session_.SetDemodulator(mode, KeepPassband);
    });
}

void RecordingScheduler::News(unsigned serial, const RecordingNews& news)
{
    // Queued news can arrive after its recording ended: news with serial 3 is ignored while 4
    // runs, or while nothing does.
    if (!underway_ || underway_->serial != serial)
        return;
    if (news.kind == RecordingNews::Kind::Started) {
        underway_->started = true;
        Say(QStringLiteral("Recording %1 into %2").arg(What(underway_->plan), Text(underway_->path)));
        emit plansChanged();
        return;
    }
    // News of any kind but Started ends the recording; the Step after it lets another due plan
    // have the receiver.
    Finish(Text(news.why), true);
    Step();
}

void RecordingScheduler::Finish(const QString& why, bool trouble)
{
    // Needs a recording under way. It is copied out and cleared first, so whatever asks during the
    // calls and signals below finds none.
    const Underway done = *underway_;
    underway_.reset();
    const RecordingResult result = done.recorder->EndRecording();
    const QString what = What(done.plan);
    const QString path = Text(done.path);
    // Tested before trouble, since without a start there is no recording to describe. Step passes
    // an empty reason only when the recording had started.
    if (!done.started)
        Say(QStringLiteral("Not recorded: %1: %2").arg(what, why), true);
    else if (!trouble)
        Say(QStringLiteral("Recorded %1 into %2 (%3)").arg(what, path, Length(result)));
    else
        Say(QStringLiteral("The recording of %1 stopped early: %2. %3 holds what came before (%4)")
                .arg(what, why, path, Length(result)),
            true);
    Drop({done.plan});
}

bool RecordingScheduler::Cancel(const RecordingPlan& plan)
{
    if (underway_ && underway_->plan == plan) {
        // Stopped by the user: what it holds is what they wanted.
        const Underway done = *underway_;
        underway_.reset();
        const RecordingResult result = done.recorder->EndRecording();
        Say(QStringLiteral("Stopped the recording of %1; %2 holds it (%3)")
                .arg(What(plan), Text(done.path), Length(result)));
        // The braces copy the plan, so the caller may pass an element of Plans() although Drop
        // erases it there.
        Drop({plan});
        Step();
        return true;
    }
    bool removed = false;
    const RecordingLoad load = ChangeRecordingFile(QFile::encodeName(plansFile_).toStdString(), [&](RecordingBook& book) {
        // A non-empty text returned from here refuses the change and comes back in load.error.
        removed = book.Remove(plan);
        return removed ? std::string() : std::string("it is no longer planned (changed in the file meanwhile)");
    });
    if (load.error.empty())
        Say(QStringLiteral("Cancelled: %1").arg(What(plan)));
    else
        Say(QStringLiteral("Not cancelled: %1: %2").arg(What(plan), Text(load.error)));
    // Also after a refusal, so that plans_ catches up with what the file now holds.
    Step();
    return load.error.empty();
}

bool RecordingScheduler::Plan(const RecordingPlan& plan)
{
    const std::chrono::sys_seconds now = alarm_.Now();
    const auto refuse = [&](const QString& why) {
        Say(QStringLiteral("Not planned: %1: %2").arg(What(plan), why));
        return false;
    };
    if (plan.end <= plan.start)
        return refuse(QStringLiteral("it ends before it begins"));
    // A start already past is accepted, as long as the end is still to come.
    if (plan.end <= now)
        return refuse(QStringLiteral("it is over already"));
    if (!InAdvertisedRange(plan.kHz * 1000))
        return refuse(QStringLiteral("the frequency is outside the receiver's range"));
    QDir().mkpath(QFileInfo(plansFile_).absolutePath());
    RecordingPlan stored;
    const RecordingLoad load = ChangeRecordingFile(QFile::encodeName(plansFile_).toStdString(), [&](RecordingBook& book) {
        // Checked inside the change, against the book being changed, because plans_ may be older
        // than the file.
        if (const auto other = FirstOverlapping(book.Plans(), plan))
            return "it overlaps " + Describe(*other) + "; the receiver records one at a time";
        // Kept because Reload matches done_ against plans as the book gives them, so the erase
        // below has to compare the same form.
        stored = book.Add(plan);
        return std::string();
    });
    if (!load.error.empty())
        return refuse(Text(load.error));
    // Planned again after it was dealt with this run: a new plan.
    done_.erase(std::remove(done_.begin(), done_.end(), stored), done_.end());
    Say(QStringLiteral("Planned: %1").arg(What(stored)));
    Step();
    return true;
}

bool RecordingScheduler::Drop(const std::vector<RecordingPlan>& plans)
{
    // Step calls this on each pass, mostly with nothing missed; the file is then left alone.
    if (plans.empty())
        return true;
    // Recorded before the file is touched, so it holds even if the change below fails.
    done_.insert(done_.end(), plans.begin(), plans.end());
    for (const RecordingPlan& plan : plans)
        plans_.erase(std::remove(plans_.begin(), plans_.end(), plan), plans_.end());
    const RecordingLoad load = ChangeRecordingFile(QFile::encodeName(plansFile_).toStdString(), [&](RecordingBook& book) {
        // Whether Remove found the plan does not matter: one already taken out of the file by hand
        // is no error.
        for (const RecordingPlan& plan : plans)
            book.Remove(plan);
        return std::string();
    });
    if (!load.error.empty())
        Say(QStringLiteral("Cannot take what was done out of the planned recordings: %1").arg(Text(load.error)), true);
    return load.error.empty();
}

std::string RecordingScheduler::FreePath(const RecordingPlan& plan, std::chrono::sys_seconds began) const
{
    const QString name = Text(RecordingFileName(plan, began));
    QString path = QDir(folder_).filePath(name);
    // A second start in the same minute (after a crash, say) never replaces the first.
    const qsizetype dot = name.endsWith(QStringLiteral("-IQ.wav")) ? name.size() - 7 : name.lastIndexOf(QLatin1Char('.'));
    // The number goes before the ending, and "-IQ.wav", 7 characters, counts as one: "a.wav"
    // becomes "a-2.wav", "a-IQ.wav" becomes "a-2-IQ.wav", then -3 and so on until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder_).filePath(name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot));
    return QFile::encodeName(path).toStdString();
}

void RecordingScheduler::Say(const QString& text, bool trouble)
{
    // Added before the signal, so a slot that reads Said() already finds the text there.
    saidSoFar_ << text;
    emit said(text, trouble);
    Log(text);
}

void RecordingScheduler::Log(const QString& text)
{
    const QByteArray line = (Text(FormatUtc(alarm_.Now())) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
    QFile log(QDir(folder_).filePath(QStringLiteral("recordings.log")));
    // The order matters: the folder must exist before the open, and the flush brings out write
    // errors that buffering would hide until the file closes.
    if (QDir().mkpath(folder_) && log.open(QIODevice::WriteOnly | QIODevice::Append) && log.write(line) == line.size() &&
        log.flush()) {
        // A later failure is then announced again.
        logFailed_ = false;
        return;
    }
    std::fputs(("VarnoxSDR: " + text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    // Each message still reaches standard error, but the notice about the log is given once per
    // run of failures.
    if (logFailed_)
        return;
    logFailed_ = true;
    const QString said = QStringLiteral("Cannot write %1 (%2): what the recordings say goes to standard error")
                             .arg(log.fileName(), log.errorString());
    // Not through Say, which would come back into Log and try the same file again.
    saidSoFar_ << said;
    // The local string hides the signal of the same name, hence this->.
    emit this->said(said, true);
}

}  // namespace varnox
