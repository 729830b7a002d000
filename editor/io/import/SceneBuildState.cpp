/*
 * Stops a cancelled build by exception and collects its distinct warnings in the caller's list.
 */
#include "editor/io/import/SceneBuildState.h"

namespace ridgemere {

void SceneBuildState::checkCancel() const {
    if (context.cancel != nullptr && context.cancel->load()) {
        throw ImportCancelled{};
    }
}

void SceneBuildState::warnOnce(const std::string& text) {
    constexpr std::size_t kMaxWarnings = 100;
    // A full list ends the test before the insert, so warned_ stops growing too.
    if (context.warnings.size() < kMaxWarnings && warned_.insert(text).second) {
        context.warnings.push_back(text);
    }
}

}  // namespace ridgemere
