/*
 * Hosts one content widget in a plain top-level window, takes its icon from a compiled-in
 * resource, and asks the close guard, if set, before it lets a close through.
 */
#include "host/MainWindow.h"

#include <QCloseEvent>
#include <QImageReader>
#include <QScreen>
#include <QVBoxLayout>

#include "host/AppInfo.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace ridgemere {

QIcon windowIcon16() {
    // The :/icons path below exists only once the resource is registered.
    registerIconResources();
    QImageReader reader(QStringLiteral(":/icons/icon.ico"));
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) {
            break;
        }
        const QImage image = reader.read();
        if (image.size() == QSize(16, 16)) {
            return QIcon(QPixmap::fromImage(image));
        }
    }
    return {};
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(kProductName));
    setWindowIcon(windowIcon16());
    setAcceptDrops(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window has no minimum size of its own; content must not impose one either.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void MainWindow::setContent(QWidget* content) {
    // content_ is a QPointer, so it is null here if the old widget has already been deleted
    // elsewhere.
    delete content_;
    content_ = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::open() {
    QSize size = kInitialSize;
    if (const QScreen* display = screen()) {
        // Each side is cut on its own: a free area of 1366 x 728 gives that size, one of 2560 x
        // 1400 keeps 1920 x 1080.
        size = size.boundedTo(display->availableGeometry().size());
    }
    resize(size);
    show();
    raise();
    activateWindow();
}

}  // namespace ridgemere
