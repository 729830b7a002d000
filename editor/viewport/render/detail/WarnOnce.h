#pragma once

// Private to the renderer: a broken frame repeats its faults every frame; one line each is
// worth logging.

#include <set>
#include <string>

namespace ridgemere {

class WarnOnce {
  public:
    void operator()(const std::string& message);

  private:
    std::set<std::string> seen_;
};

}  // namespace ridgemere
