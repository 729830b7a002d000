/*
 * Builds one text label out of stored state and places it with up to two buttons beside it. The
 * public calls that change a line or an offer only update that state and then call refresh(),
 * which lays everything out again; the timer and the parent's resize events end there too. Texts
 * act as keys: a cancel offer belongs to the progress line with the same text.
 */
#include "host/NoticeOverlay.h"

#include <QEvent>
#include <QStringList>

namespace ridgemere {

NoticeOverlay::NoticeOverlay(QWidget* parent)
    : QLabel(parent),
      cancelButton_(new QPushButton(parent)),
      actionButton_(new QPushButton(parent)) {
    setObjectName("notice");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(
        "QLabel#notice { background: rgba(15, 16, 9, 220); color: #fff5e3; padding: 8px 12px;"
        " border: 1px solid #3e3e3e; border-radius: 4px; }");
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, [this] {
        notice_.clear();
        refresh();
    });
    cancelButton_->setObjectName("noticeCancel");
    // A click must not take the keyboard away from the viewport.
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (cancel_) {
            cancel_();
        }
    });
    actionButton_->setObjectName("noticeAction");
    actionButton_->setFocusPolicy(Qt::NoFocus);
    actionButton_->hide();
    connect(actionButton_, &QPushButton::clicked, this, [this] {
        if (action_) {
            // A copy: the action may withdraw the offer that holds it.
            const auto action = action_;
            action();
        }
    });
    // parent must not be null; the filter keeps the line in its corner when the parent is resized.
    parent->installEventFilter(this);
    hide();
}

NoticeOverlay::~NoticeOverlay() {
    // Unless the parent has already deleted them.
    delete cancelButton_;
    delete actionButton_;
}

void NoticeOverlay::offerAction(const QString& line, const QString& label,
                                std::function<void()> action) {
    actionLine_ = line;
    action_ = std::move(action);
    actionButton_->setText(label);
    refresh();
}

void NoticeOverlay::withdrawAction() {
    actionLine_.clear();
    action_ = nullptr;
    refresh();
}

void NoticeOverlay::offerCancel(const QString& what, const QString& label,
                                std::function<void()> cancel) {
    cancellable_ = what;
    cancel_ = std::move(cancel);
    cancelButton_->setText(label);
    refresh();
}

void NoticeOverlay::showNotice(const QString& text) {
    notice_ = text;
    // Starting a running timer begins it again, so a second notice gets its full time.
    noticeTimer_.start(kNoticeMilliseconds);
    refresh();
}

void NoticeOverlay::showProgress(const QString& what, double fraction) {
    if (fraction >= 1.0) {
        progress_.remove(what);
        // Only the task the offer was made for ends it; another task finishing leaves the button.
        if (what == cancellable_) {
            cancellable_.clear();
            cancel_ = nullptr;
        }
    } else {
        // Rounds down and never goes below 0: 0.999 shows 99%, -0.2 shows 0%.
        progress_[what] = static_cast<int>(std::max(0.0, fraction) * 100.0);
    }
    refresh();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        refresh();
    }
    // Never consumes the event: the parent must still handle its own resize.
    return false;
}

void NoticeOverlay::refresh() {
    QStringList lines;
    for (auto it = progress_.cbegin(); it != progress_.cend(); ++it) {
        lines << QStringLiteral("%1 %2%").arg(it.key()).arg(it.value());
    }
    if (!notice_.isEmpty()) {
        lines << notice_;
    }
    if (!actionLine_.isEmpty()) {
        lines << actionLine_;
    }
    if (lines.isEmpty()) {
        hide();
        for (QPushButton* button : {cancelButton_.data(), actionButton_.data()}) {
            if (button != nullptr) {
                button->hide();
            }
        }
        return;
    }
    setText(lines.join('\n'));
    adjustSize();
    const auto* area = parentWidget();
    move(16, area->height() - height() - 16);
    raise();
    show();
    // Beside the line's bottom edge, side by side.
    int left = geometry().right() + 9;
    // right() is the last pixel inside: a line at x 16 and 200 wide ends at 215, so left starts at
    // 224, 8 pixels clear. It moves on only past a button that is shown, so the action button
    // comes first when there is no cancel button.
    auto place = [&](QPushButton* button, bool shown) {
        if (button == nullptr) {
            return;
        }
        if (!shown) {
            button->hide();
            return;
        }
        button->adjustSize();
        button->move(left, geometry().bottom() + 1 - button->height());
        button->raise();
        button->show();
        left += button->width() + 6;
    };
    // Stays hidden until the offered task has a progress line, even if the offer came earlier.
    place(cancelButton_, cancel_ && progress_.contains(cancellable_));
    place(actionButton_, action_ && !actionLine_.isEmpty());
}

}  // namespace ridgemere
