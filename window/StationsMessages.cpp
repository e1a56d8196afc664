/*
 * Puts each batch of messages at the top of the list, turned newest first, and announces its last
 * one. Say is a batch of one, and All reads the list back, so the list is the only store.
 */
#include "window/StationsMessages.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "window/Announcement.h"

namespace varnox {

StationsMessages::StationsMessages(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StationsMessages"));
    newest_ = new Announcement(this);
    newest_->setObjectName(QStringLiteral("StationsStatus"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("StationsMessageList"));
    list_->setAccessibleName(QStringLiteral("Messages, newest first"));
    // Room for four lines and the frame; more than that scrolls.
    list_->setMaximumHeight(list_->fontMetrics().lineSpacing() * 4 + 2 * list_->frameWidth());
    list_->setVisible(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(newest_);
    column->addWidget(list_);
    setAccessibleName(QStringLiteral("Messages"));
    setFocusProxy(list_);
}

void StationsMessages::Say(const QString& text) { SayAll({text}); }

void StationsMessages::SayAll(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    // Items carry plain text; a file named "<h1>Big.csv" is shown as it is.
    QStringList newestFirst(texts.crbegin(), texts.crend());
    list_->insertItems(0, newestFirst);
    // A single message is already shown by newest_, so the list appears from the second on.
    list_->setVisible(list_->count() > 1);
    newest_->Announce(texts.back());
}

QStringList StationsMessages::All() const
{
    QStringList all;
    for (int i = 0; i < list_->count(); ++i)
        all << list_->item(i)->text();
    return all;
}

}  // namespace varnox
