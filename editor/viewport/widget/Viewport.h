#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include "editor/state/Store.h"
#include "editor/viewport/widget/ContentSlot.h"
#include "editor/viewport/widget/RenderContext.h"
#include "editor/viewport/widget/RenderSize.h"

class QImage;
class QLabel;
class QWindow;

namespace ridgemere {

class Renderer;
class SettingsStore;

// The editor's 3D drawing area. Draws the root scene through the current camera when a frame
// is asked for (RenderContext::requestFrame: content, pointer input over it, its settings, a
// resize) and only then: per-frame callbacks first, then shadow maps and the scene into an
// offscreen multisampled buffer of the render size, shown stretched over the whole area.
// Pending input is handled before a requested frame is drawn. That buffer is
// cleared to transparent, and the image is composed over the window's background colour
// (backdrop()), so wherever nothing is drawn the window's background shows, and transparent
// objects blend over it.
//
// Put it in a layout like any widget (it takes all the room it is given); make the
// application's default surface format Viewport::surfaceFormat() before the QApplication
// exists. The drawing itself happens in an OpenGL window of its own, made only when an OpenGL
// 3.3 context can be had; otherwise a plain message takes its place and the rest of the window
// keeps working. A window of its own, rather than an OpenGL widget, because a window holding
// an OpenGL widget composes all of itself through OpenGL at every repaint of any widget: with
// software OpenGL, a panel switch then costs tens of milliseconds instead of a few. Pointer
// input passes through that window to a plain widget under it (drawingSurface()); widgets
// meant to show over the image are handed to addOverlay().
class Viewport : public QWidget {
    Q_OBJECT

  public:
    // OpenGL 3.3 core with an alpha channel, depth and stencil. The widget's own framebuffer
    // is single-sampled: the image arrives already multisampled and resolved.
    static QSurfaceFormat surfaceFormat();

    // scene: the root scene to draw (the SceneGraphStore's); a new one when null.
    explicit Viewport(std::shared_ptr<Scene> scene = nullptr, QWidget* parent = nullptr);
    ~Viewport() override;

    RenderContext& renderContext() { return context_; }
    ContentSlot& contentSlot() { return slot_; }
    // Mounts the content into the slot; the loading placeholder shows until it is ready.
    void setContent(std::shared_ptr<ViewportContent> content);

    [[nodiscard]] Remover onFrame(FrameCallback callback, int priority = 0);
    // Asks for a frame; for whoever changed the scene outside the content (an import landing).
    void requestFrame();
    [[nodiscard]] Restorer makeCameraCurrent(std::shared_ptr<PerspectiveCamera> camera);

    // Render scale per axis (the store keeps it within 0.25 to 2), applied to the window's
    // inner size, and tone-mapping exposure; both take effect in the next frame.
    void setRenderScale(double scale);
    double renderScale() const { return renderScale_; }
    void setExposure(double exposure);
    double exposure() const { return exposure_; }
    // Keeps render scale, exposure and the language of its messages in step with the settings
    // (applied at once, then at every change) for as long as this viewport lives.
    void bindSettings(SettingsStore& settings);

    // The window background that shows wherever nothing is drawn; "#0f1009" unless set.
    void setBackdrop(const QColor& color) {
        backdrop_ = color;
        requestFrame();
    }
    QColor backdrop() const { return backdrop_; }

    // The drawing buffer of the last frame, device pixels.
    PixelSize drawingBuffer() const { return buffer_; }
    // Empty while the 3D view works; otherwise the text shown in its place.
    QString unavailableReason() const { return unavailable_; }
    // Frames drawn (callbacks run and the scene rendered); a repaint that only shows the last
    // image again is not one.
    std::uint64_t framesDrawn() const { return frames_; }
    // nullptr until the first frame, and when OpenGL is not available.
    Renderer* renderer() const { return renderer_.get(); }
    // The widget under the image that takes its pointer input; nullptr without OpenGL.
    QWidget* drawingSurface() const { return surface_; }
    // The window the image is shown in; nullptr without OpenGL.
    QWindow* drawingWindow() const;
    // The image shown now (the last frame over the backdrop), in device pixels; null before
    // the first frame and without OpenGL.
    QImage grabFrame();
    // Shows a child widget of this viewport above the image, wherever it is placed.
    void addOverlay(QWidget* overlay);

  signals:
    void frameDrawn();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static constexpr QEvent::Type kFrameDue = static_cast<QEvent::Type>(QEvent::User + 1);
    class Window;
    // Notes input that the rest of the window answers, so that the answer paints first.
    class InputWatch : public QObject {
      public:
        void watchAllBut(const QObject* surface) { surface_ = surface; }
        bool take() { return std::exchange(input_, false); }

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

      private:
        const QObject* surface_ = nullptr;
        bool input_ = false;
    };
    friend class Window;

    void paintFrame();
    void makeRenderer();
    void drawFrame(const PixelSize& buffer);
    void contextAboutToGo();
    void measure();
    void showUnavailable(const QString& reason);
    // The unavailable reason under the needs-OpenGL text of the current language.
    void showUnavailableText();
    void liftOverlays();
    QSize innerWindowSize() const;

    RenderContext context_;
    ContentSlot slot_;
    QWidget* surface_ = nullptr;
    Window* window_ = nullptr;
    QWidget* container_ = nullptr;
    std::vector<QPointer<QWidget>> overlays_;
    QLabel* message_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool preloaded_ = false;
    double renderScale_ = 1.0;
    double exposure_ = 1.2;
    QColor backdrop_{0x0f, 0x10, 0x09};
    PixelSize buffer_;
    QElapsedTimer frameClock_;
    QTimer frameTimer_;
    InputWatch inputWatch_;
    bool frameHeld_ = false;
    std::uint64_t frames_ = 0;
    QString unavailable_;
    std::string language_ = "en";
    QPointer<QWidget> watchedWindow_;
    std::vector<Subscription> settingsSubscriptions_;
};

}  // namespace ridgemere
