#pragma once

#include <functional>

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

namespace ridgemere {

// A short, non-blocking line over the bottom-left corner of its parent: progress of long work
// while it runs, notices (a failed export or import) that fade out on their own, and one line
// that stays while it applies (an imported scene shown). It never takes the focus or a click;
// only a task's cancel button and the standing line's button take clicks.
class NoticeOverlay : public QLabel {
    Q_OBJECT

  public:
    static constexpr int kNoticeMilliseconds = 6000;

    explicit NoticeOverlay(QWidget* parent);
    ~NoticeOverlay() override;

    // Shows `text` for a few seconds; a newer notice replaces an older one.
    void showNotice(const QString& text);
    // Shows "<what> <percent>%" while 0 <= fraction < 1; fraction 1 (or more) ends that task.
    void showProgress(const QString& what, double fraction);
    // While the progress of `what` shows, a button `label` beside the line calls `cancel`. The
    // offer ends with the task.
    void offerCancel(const QString& what, const QString& label, std::function<void()> cancel);

    // A line that stays, with a button `label` beside it that calls `action`, until withdrawn;
    // a newer offer replaces it.
    void offerAction(const QString& line, const QString& label, std::function<void()> action);
    void withdrawAction();

    QPushButton* cancelButton() { return cancelButton_; }
    QPushButton* actionButton() { return actionButton_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    QString notice_;
    QMap<QString, int> progress_;  // task → percent
    QString cancellable_;          // the task the cancel button stops
    std::function<void()> cancel_;
    // A sibling, not a child: the line itself lets every click through.
    QPointer<QPushButton> cancelButton_;
    QString actionLine_;
    std::function<void()> action_;
    QPointer<QPushButton> actionButton_;
    QTimer noticeTimer_;
};

}  // namespace ridgemere
