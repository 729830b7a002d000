#pragma once

#include <set>
#include <string>

#include <tiny_gltf.h>

#include "editor/io/import/AccessorRead.h"
#include "editor/io/import/ImageDecode.h"
#include "editor/io/import/SceneBuild.h"

namespace ridgemere {

// What the parts of one scene build share: the parsed file, the caller's context, and the
// budgets every part draws from.
class SceneBuildState {
  public:
    SceneBuildState(const tinygltf::Model& model, SceneBuildContext& context)
        : model(model),
          context(context),
          budget(context.limits.maxDecodedBytes),
          reader(model, budget),
          pixels{context.limits.maxImageSide, context.limits.maxImagePixels} {}
    SceneBuildState(const SceneBuildState&) = delete;
    SceneBuildState& operator=(const SceneBuildState&) = delete;

    // Throws ImportCancelled once the caller has raised the cancel flag.
    void checkCancel() const;
    // Each warning once, and not without end: a file can repeat one fault a million times.
    void warnOnce(const std::string& text);

    const tinygltf::Model& model;
    SceneBuildContext& context;
    DecodeBudget budget;
    AccessorReader reader;
    PixelBudget pixels;

  private:
    std::set<std::string> warned_;
};

}  // namespace ridgemere
