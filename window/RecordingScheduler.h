// Records planned broadcasts at their time: a front end of the session that tunes there,
// has listening record, stops at the end, and says (and logs) whatever it could not do.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "session/Session.h"
#include "stations/RecordingPlan.h"
#include "window/BroadcastRecorder.h"
#include "window/UtcAlarm.h"

namespace varnox {

// The plans live in the user's file (stations/RecordingFile), read again at every step, so
// what another instance or the user's editor changed counts; the alarm wakes it at the next
// start or end and at no other time. One receiver: one recording at a time, and a plan that
// overlaps another is refused. A plan whose time went by unrecorded is said as missed, once,
// and dropped; so is one that could not start or stopped early, with the reason.
//
// Everything said goes to `said` (the Stations window's messages) and into recordings.log in
// the recordings folder, or to standard error while that cannot be written.
class RecordingScheduler final : public QObject {
    Q_OBJECT

public:
    // Makes or finds listening that can record (the Listen window), or says why there is none.
    using Listening = std::function<BroadcastRecorder*(QString* error)>;

    RecordingScheduler(Session& session, UtcAlarm& alarm, QString plansFile, QString folder, Listening listening,
                       QObject* parent = nullptr);
    ~RecordingScheduler() override;  // a recording under way ends, its file made true

    // The first step: what was missed while the program was not running, what is due now.
    void Start();

    // Adds the plan to the file and says so, or says why not (over already, outside the
    // receiver's range, overlapping another, the file). True when planned.
    bool Plan(const RecordingPlan& plan);
    // Takes it out of the file; one being recorded stops, its file kept.
    bool Cancel(const RecordingPlan& plan);

    // As the file was last read, in its order.
    const std::vector<RecordingPlan>& Plans() const { return plans_; }
    // The plan being recorded now (or waiting for listening to start).
    std::optional<RecordingPlan> Recording() const;
    // Everything said since the start, oldest first.
    const QStringList& Said() const { return saidSoFar_; }

signals:
    // `trouble`: something planned was not, or not wholly, recorded.
    void said(const QString& text, bool trouble);
    void plansChanged();

private:
    struct Underway {
        RecordingPlan plan;
        std::string path;
        BroadcastRecorder* recorder = nullptr;
        bool started = false;
        std::chrono::sys_seconds began{};
        unsigned serial = 0;  // news of an earlier recording is not this one's
    };

    void Step();
    void Reload();
    void Begin(const RecordingPlan& plan, std::chrono::sys_seconds now);
    void News(unsigned serial, const RecordingNews& news);
    // Ends the one under way, says how it went (`why` it ended early, where `trouble`), and
    // drops its plan.
    void Finish(const QString& why, bool trouble);
    bool Drop(const std::vector<RecordingPlan>& plans);
    std::string FreePath(const RecordingPlan& plan, std::chrono::sys_seconds began) const;
    void Say(const QString& text, bool trouble = false);
    void Log(const QString& text);

    Session& session_;
    UtcAlarm& alarm_;
    const QString plansFile_;
    const QString folder_;
    Listening listening_;
    std::vector<RecordingPlan> plans_;
    std::optional<Underway> underway_;
    // Recorded, missed, failed or stopped this run: gone from the queue even where the file
    // could not be changed to say so, so nothing is said or started twice.
    std::vector<RecordingPlan> done_;
    unsigned serial_ = 0;
    QString readError_;  // said once, until the file reads again
    QString unread_;     // likewise
    bool logFailed_ = false;
    QStringList saidSoFar_;
};

}  // namespace varnox
