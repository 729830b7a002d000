#include "editor/viewport/widget/Viewport.h"

#include <exception>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QResizeEvent>

#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/state/Texts.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/widget/ScenePreload.h"

namespace ridgemere {

namespace {

// Why no OpenGL 3.3 context can be had here, or an empty text when one can. Asked before any
// OpenGL window exists: one made on a platform without OpenGL cannot be drawn.
QString openGlProblem() {
    static const QString problem = [] {
        // These platforms may make a context (offscreen does through X11 when it can) but
        // cannot show an OpenGL window inside another.
        const QString platform = QGuiApplication::platformName();
        for (const char* name : {"offscreen", "minimal", "minimalegl", "linuxfb", "vnc"}) {
            if (platform == QLatin1String(name)) {
                return QStringLiteral(
                           "The \"%1\" display platform cannot show OpenGL "
                           "widgets.")
                    .arg(platform);
            }
        }
        QOpenGLContext probe;
        probe.setFormat(Viewport::surfaceFormat());
        if (!probe.create()) {
            return QStringLiteral(
                       "No OpenGL context could be created on the \"%1\" display "
                       "platform.")
                .arg(QGuiApplication::platformName());
        }
        const QSurfaceFormat format = probe.format();
        if (format.version() < qMakePair(3, 3)) {
            return QStringLiteral("Found OpenGL %1.%2 on the \"%3\" display platform.")
                .arg(format.majorVersion())
                .arg(format.minorVersion())
                .arg(QGuiApplication::platformName());
        }
        return QString();
    }();
    return problem;
}

// Pointer input over the drawing surface: the camera controls and the chisel act on it in the
// next frame (the brush follows the pointer).
bool changesThePicture(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::Enter:
        case QEvent::Leave:
            return true;
        default:
            return false;
    }
}

// Control held or let go anywhere in the window switches the chisel between moving and
// sculpting under a pointer that may stand still.
bool isControlKey(const QEvent& event) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.key() == Qt::Key_Control && !key.isAutoRepeat();
}

glm::vec4 opaque(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0f};
}

}  // namespace

// The OpenGL window: hands every paint to the viewport.
class Viewport::Window : public QOpenGLWindow {
  public:
    explicit Window(Viewport& owner) : owner_(owner) {
        setFormat(surfaceFormat());
        // The pointer passes through to the surface under it, where the controls listen.
        setFlag(Qt::WindowTransparentForInput);
    }

    ~Window() override {
        // The base class destroys the context, which must not call back into a viewport that
        // is going.
        if (context() != nullptr) {
            disconnect(context(), nullptr, this, nullptr);
        }
    }

  protected:
    void initializeGL() override {
        // A context that goes (the window destroyed) takes the renderer's objects with it; the
        // next frame then makes a new renderer and warms it up again.
        connect(
            context(), &QOpenGLContext::aboutToBeDestroyed, this,
            [this] { owner_.contextAboutToGo(); }, Qt::DirectConnection);
    }
    void paintGL() override { owner_.paintFrame(); }

  private:
    Viewport& owner_;
};

// Keys anywhere in the program, and clicks and the wheel anywhere but on the drawing surface,
// whose pointer input the next frame answers itself.
bool Viewport::InputWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            input_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            input_ = input_ || watched != surface_;
            break;
        default:
            break;
    }
    return false;
}

QSurfaceFormat Viewport::surfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSamples(0);
    format.setSwapInterval(1);  // one frame per display refresh
    return format;
}

Viewport::Viewport(std::shared_ptr<Scene> scene, QWidget* parent)
    : QWidget(parent), context_(std::move(scene)), slot_(context_) {
    setObjectName("viewport");
    // Input first: a zero timer fires once the window system's events are handled, and the
    // frame then queues behind the repaints they caused (a panel switched by a key paints
    // before the next frame starts, not after it).
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(0);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(kFrameDue), Qt::LowEventPriority);
    });
    context_.setFrameScheduler([this] { frameTimer_.start(); });
    qApp->installEventFilter(&inputWatch_);
    const QString problem = openGlProblem();
    if (problem.isEmpty()) {
        surface_ = new QWidget(this);
        surface_->setObjectName("viewportSurface");
        surface_->installEventFilter(this);
        inputWatch_.watchAllBut(surface_);
        context_.setSurface(surface_);
        window_ = new Window(*this);
        container_ = QWidget::createWindowContainer(window_, surface_);
        container_->setObjectName("viewportImage");
        container_->setAttribute(Qt::WA_TransparentForMouseEvents);
        container_->setFocusPolicy(Qt::NoFocus);
        // Native windows stack in the order they are made (liftOverlays); the rest of the
        // window's widgets stay plain whichever of their siblings is native.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        container_->setAttribute(Qt::WA_DontCreateNativeAncestors);
        container_->setAttribute(Qt::WA_NativeWindow);
    } else {
        showUnavailable(problem);
    }
}

Viewport::~Viewport() {
    qApp->removeEventFilter(&inputWatch_);
    context_.setFrameScheduler(nullptr);
    if (watchedWindow_ != nullptr) {
        watchedWindow_->removeEventFilter(this);
    }
    slot_.setContent(nullptr);
    if (window_ != nullptr && renderer_) {
        // The renderer's objects belong to the window's context.
        window_->makeCurrent();
        context_.setRenderer(nullptr);
        renderer_.reset();
        window_->doneCurrent();
    }
    delete surface_;  // and with it the container, which deletes the window
}

QWindow* Viewport::drawingWindow() const {
    return window_;
}

QImage Viewport::grabFrame() {
    if (window_ == nullptr || !renderer_) {
        return {};
    }
    window_->makeCurrent();
    const qreal dpr = window_->devicePixelRatio();
    QOpenGLFramebufferObject target(qRound(window_->width() * dpr),
                                    qRound(window_->height() * dpr));
    renderer_->present(target.handle(), target.width(), target.height(), opaque(backdrop_));
    QImage image = target.toImage();
    window_->doneCurrent();
    return image;
}

void Viewport::addOverlay(QWidget* overlay) {
    overlays_.emplace_back(overlay);
    liftOverlays();
}

// A child widget over the image must be a native window made after the image's, or the
// image's window would cover it. Once the image's window exists, each overlay is made native.
void Viewport::liftOverlays() {
    if (container_ == nullptr || !container_->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    for (const QPointer<QWidget>& overlay : overlays_) {
        if (overlay != nullptr && !overlay->testAttribute(Qt::WA_NativeWindow)) {
            overlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
            overlay->setAttribute(Qt::WA_NativeWindow);
        }
    }
}

void Viewport::contextAboutToGo() {
    if (renderer_) {
        window_->makeCurrent();
        context_.setRenderer(nullptr);
        renderer_.reset();
    }
    preloaded_ = false;
}

void Viewport::setContent(std::shared_ptr<ViewportContent> content) {
    slot_.setContent(std::move(content));
}

Remover Viewport::onFrame(FrameCallback callback, int priority) {
    return context_.onFrame(std::move(callback), priority);
}

Restorer Viewport::makeCameraCurrent(std::shared_ptr<PerspectiveCamera> camera) {
    return context_.makeCurrent(std::move(camera));
}

void Viewport::setRenderScale(double scale) {
    if (!(scale > 0.0)) {
        logWarning("render scale " + std::to_string(scale) + " ignored: it must be above 0");
        return;
    }
    renderScale_ = scale;
    requestFrame();
}

void Viewport::setExposure(double exposure) {
    if (!(exposure >= 0.0)) {
        logWarning("exposure " + std::to_string(exposure) + " ignored: it must be 0 or more");
        return;
    }
    exposure_ = exposure;
    requestFrame();
}

void Viewport::bindSettings(SettingsStore& settings) {
    language_ = settings.state().language;
    settingsSubscriptions_.push_back(settings.observe(
        &SettingsState::language, std::function<void(const std::string&)>([this](const auto& v) {
            language_ = v;
            if (message_ != nullptr) {
                showUnavailableText();
            }
        })));
    setRenderScale(settings.state().renderScale);
    setExposure(settings.state().toneMappingExposure);
    settingsSubscriptions_.push_back(settings.observe(
        &SettingsState::renderScale,
        std::function<void(const double&)>([this](const double& v) { setRenderScale(v); })));
    settingsSubscriptions_.push_back(settings.observe(
        &SettingsState::toneMappingExposure,
        std::function<void(const double&)>([this](const double& v) { setExposure(v); })));
}

QSize Viewport::innerWindowSize() const {
    const QWidget* top = window();
    return top != nullptr ? top->size() : size();
}

void Viewport::measure() {
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    context_.setPixelRatio(clampPixelRatio(devicePixelRatioF()));
    context_.setSize({static_cast<double>(width()), static_cast<double>(height()),
                      static_cast<double>(origin.x()), static_cast<double>(origin.y())});
}

void Viewport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's inner size drives the render size, so follow its resizes too.
    QWidget* top = window();
    if (top != watchedWindow_ && top != this) {
        if (watchedWindow_ != nullptr) {
            watchedWindow_->removeEventFilter(this);
        }
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    if (container_ != nullptr) {
        container_->winId();
        container_->windowHandle()->setFlag(Qt::WindowTransparentForInput);
        liftOverlays();
    }
    measure();
}

bool Viewport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        measure();
    }
    if ((watched == surface_ && changesThePicture(*event)) ||
        (watched == watchedWindow_ && isControlKey(*event))) {
        requestFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void Viewport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (surface_ != nullptr) {
        surface_->setGeometry(rect());
        container_->setGeometry(surface_->rect());
    }
    if (message_ != nullptr) {
        message_->setGeometry(rect());
    }
    measure();
}

void Viewport::showUnavailable(const QString& reason) {
    unavailable_ = reason;
    logError("the 3D view is not available: " + reason.toStdString());
    if (message_ == nullptr) {
        message_ = new QLabel(this);
        message_->setObjectName("viewportUnavailable");
        message_->setAlignment(Qt::AlignCenter);
        message_->setWordWrap(true);
        message_->setMargin(24);
        message_->setStyleSheet("color: #d8d8d0; background: transparent;");
    }
    showUnavailableText();
    message_->setGeometry(rect());
    message_->show();
    message_->raise();
    if (surface_ != nullptr) {
        surface_->hide();
    }
}

void Viewport::showUnavailableText() {
    const std::string needs = text(textTable(language_), "viewport.needsOpenGl");
    message_->setText(QString::fromStdString(needs) + "\n\n" + unavailable_);
}

void Viewport::requestFrame() {
    context_.requestFrame();
}

bool Viewport::event(QEvent* event) {
    if (event->type() == kFrameDue) {
        // Input first: what it set off (queued calls, layouts, the repaint that answers it)
        // reaches the screen before the frame starts, not after it. Once per frame, so that
        // input coming without pause cannot hold frames back.
        if (!frameHeld_ && inputWatch_.take()) {
            frameHeld_ = true;
            frameTimer_.start();
            return true;
        }
        frameHeld_ = false;
        if (window_ != nullptr && unavailable_.isEmpty()) {
            window_->update();
        }
        return true;
    }
    return QWidget::event(event);
}

void Viewport::makeRenderer() {
    QOpenGLContext* glContext = window_->context();
    renderer_ = std::make_unique<Renderer>(
        [glContext](const char* name) {
            return reinterpret_cast<void*>(glContext->getProcAddress(name));
        },
        4);
    context_.setRenderer(renderer_.get());
    frameClock_.invalidate();
}

void Viewport::drawFrame(const PixelSize& buffer) {
    renderer_->setSize(buffer.width, buffer.height);
    renderer_->setExposure(static_cast<float>(exposure_));
    buffer_ = buffer;
    if (!preloaded_) {
        preloaded_ = true;
        preloadScene(*renderer_, context_.scene(), *context_.camera());
    }
    const double seconds =
        frameClock_.isValid() ? static_cast<double>(frameClock_.nsecsElapsed()) * 1e-9 : 0.0;
    frameClock_.start();
    context_.runFrame(seconds);
    renderer_->render(context_.scene(), *context_.camera());
    ++frames_;
}

void Viewport::paintFrame() {
    auto* gl = window_->context()->functions();
    auto clear = [&] {
        const glm::vec4 backdrop = opaque(backdrop_);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, window_->defaultFramebufferObject());
        gl->glClearColor(backdrop.r, backdrop.g, backdrop.b, backdrop.a);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    };
    // Nothing is made or drawn while there is no area to draw in.
    const QSize inner = innerWindowSize();
    const PixelSize buffer =
        renderBufferSize(inner.width(), inner.height(), renderScale_, context_.pixelRatio());
    if (!unavailable_.isEmpty() || width() <= 0 || height() <= 0 || buffer.empty()) {
        clear();
        return;
    }
    bool drawn = false;
    try {
        // A paint nobody asked a frame for (the window exposed, a widget above repainted)
        // shows the last image again.
        const bool fresh = !renderer_;
        if (fresh) {
            makeRenderer();
        }
        if (fresh || context_.frameRequested() || buffer != buffer_) {
            drawFrame(buffer);
            drawn = true;
        }
        const qreal dpr = window_->devicePixelRatio();
        renderer_->present(window_->defaultFramebufferObject(), qRound(window_->width() * dpr),
                           qRound(window_->height() * dpr), opaque(backdrop_));
    } catch (const std::exception& error) {
        // GlError names what the context lacks; anything else is reported the same way
        // rather than escaping into the event loop.
        renderer_.reset();
        context_.setRenderer(nullptr);
        showUnavailable(QString::fromStdString(error.what()));
        clear();
        return;
    }
    if (drawn) {
        emit frameDrawn();
    }
}

}  // namespace ridgemere
