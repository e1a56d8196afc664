// What the Stations window has to say: the newest message spoken, every message kept in a list.
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace varnox {

class Announcement;

// Nothing is dropped: a folder of broken files gives one line each, newest first, in a list
// the user can scroll and read line by line; the newest is also announced.
class StationsMessages final : public QWidget {
    Q_OBJECT

public:
    explicit StationsMessages(QWidget* parent);

    void Say(const QString& text);
    // Many at once (a folder read), in the order they arose; the last one is announced.
    void SayAll(const QStringList& texts);
    QStringList All() const;  // newest first

private:
    Announcement* newest_ = nullptr;
    QListWidget* list_ = nullptr;
};

}  // namespace varnox
