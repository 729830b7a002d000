#pragma once

#include <memory>
#include <string>

#include "editor/scene/Mesh.h"
#include "editor/viewport/label/SdfFont.h"

namespace ridgemere {

// "<size> x <size>" lying at the terrain's corner of minimum X and Z, tipped back 45°, one em
// 16 m high, drawn from signed distance fields: unlit, both faces, soft transparent edges.
class SizeLabel {
  public:
    explicit SizeLabel(std::shared_ptr<const SdfFont> font);

    // Lays the new text out in place and moves the label to the new corner.
    void setGeometrySize(double geometrySize);

    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
    const std::string& text() const { return text_; }
    const TextBlock& block() const { return block_; }

    static std::string labelText(double geometrySize);

  private:
    std::shared_ptr<const SdfFont> font_;
    std::shared_ptr<Mesh> mesh_;
    std::string text_;
    TextBlock block_;
};

}  // namespace ridgemere
