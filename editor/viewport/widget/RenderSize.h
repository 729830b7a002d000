#pragma once

namespace ridgemere {

// Device pixels of a drawing buffer.
struct PixelSize {
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelSize&) const = default;
};

// The pixel ratio used for the drawing buffer: the display's device pixel ratio clamped to
// [1, 2] (anything that is not a number counts as 1).
double clampPixelRatio(double devicePixelRatio);

// The drawing buffer for a logical size: floor(width × ratio) by floor(height × ratio).
PixelSize drawingBufferSize(double logicalWidth, double logicalHeight, double pixelRatio);

// The render size rule: the window's inner size (logical pixels) times the render scale, at
// the clamped device pixel ratio. At scale 1 the buffer is the whole window's, larger than the
// viewport by the side panel and the toolbar; it is then shown stretched over the viewport.
PixelSize renderBufferSize(double innerWidth, double innerHeight, double renderScale,
                           double devicePixelRatio);

// Every camera's aspect ratio: the viewport's displayed width over its height, never the
// buffer's; 1 while the height is zero.
double displayAspect(double displayedWidth, double displayedHeight);

}  // namespace ridgemere
