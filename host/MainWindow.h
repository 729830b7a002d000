#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ridgemere {

// The one top-level window: identity, icon and a single content slot that fills the client
// area. It has no menu bar and ignores dropped files, so a drop can never replace the editor.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    // Client-area size in logical pixels when the window opens.
    static constexpr QSize kInitialSize{1920, 1080};

    explicit MainWindow(QWidget* parent = nullptr);

    // Shows `content` in the client area; the previous content is deleted. The window takes
    // ownership. Null leaves the area empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Asked before the window closes; false keeps it open. Null closes without asking.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

    // Resizes the client area to kInitialSize (no larger than the screen's free area, so that
    // the side panel is never off screen), shows the window where the system places it and
    // asks for the keyboard focus.
    void open();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QPointer<QWidget> content_;
    std::function<bool()> closeGuard_;
};

// The 16 x 16 image of the application's Windows icon file, as an icon; null if unreadable.
QIcon windowIcon16();

}  // namespace ridgemere
