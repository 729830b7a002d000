/*
 * Logs a given message text only the first time this object receives it.
 */
#include "editor/viewport/render/detail/WarnOnce.h"

#include "editor/base/Log.h"

namespace ridgemere {

void WarnOnce::operator()(const std::string& message) {
    if (seen_.insert(message).second) {
        logWarning(message);
    }
}

}  // namespace ridgemere
