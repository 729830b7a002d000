#include "host/NoticeOverlay.h"

#include <QEvent>
#include <QStringList>

namespace ridgemere {

NoticeOverlay::NoticeOverlay(QWidget* parent) : QLabel(parent) {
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
    parent->installEventFilter(this);
    hide();
}

void NoticeOverlay::showNotice(const QString& text) {
    notice_ = text;
    noticeTimer_.start(kNoticeMilliseconds);
    refresh();
}

void NoticeOverlay::showProgress(const QString& what, double fraction) {
    if (fraction >= 1.0) {
        progress_.remove(what);
    } else {
        progress_[what] = static_cast<int>(std::max(0.0, fraction) * 100.0);
    }
    refresh();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        refresh();
    }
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
    if (lines.isEmpty()) {
        hide();
        return;
    }
    setText(lines.join('\n'));
    adjustSize();
    const auto* area = parentWidget();
    move(16, area->height() - height() - 16);
    raise();
    show();
}

}  // namespace ridgemere
