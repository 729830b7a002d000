#pragma once

#include <optional>

#include <Qt>

namespace ridgemere {

// The W3C number of a Qt mouse button: 0 main, 1 middle, 2 secondary, 3 back, 4 forward.
inline std::optional<int> w3cButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 0;
        case Qt::MiddleButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::BackButton:
            return 3;
        case Qt::ForwardButton:
            return 4;
        default:
            return std::nullopt;
    }
}

}  // namespace ridgemere
