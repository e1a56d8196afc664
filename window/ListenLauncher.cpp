#include "window/ListenLauncher.h"

#include <QKeySequence>
#include <QShortcut>

#include "window/SDRvarnox.h"

namespace varnox {

ListenLauncher::ListenLauncher(TForm1& form, ListenOptions options) : form_(form), options_(std::move(options))
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &form_);
    shortcut->setObjectName(QStringLiteral("ListenShortcut"));
    connect(shortcut, &QShortcut::activated, this, &ListenLauncher::OpenOrRaise);
}

ListenLauncher::~ListenLauncher() = default;

void ListenLauncher::OpenOrRaise()
{
    if (!window_)
        window_ = std::make_unique<ListenWindow>(form_, options_);
    window_->OpenOrRaise();
}

}  // namespace varnox
