#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace ridgemere {

// Where the dabs of a stroke fall along the path the brush took: one every `spacing` of the
// path's length, the distance since the last dab carried from one piece of the path to the
// next. However fast the pointer moves, and however many positions it reports, a stroke is one
// even mark with the same amount per length.
class StrokeSpacing {
  public:
    // A share of the chisel's radius: close enough that hard-edged dabs overlap into one mark
    // with rims one step high, and that soft-edged ones add up to a smooth ridge.
    static constexpr double kRadiusShare = 0.25;
    // Below this a path of any length would take more dabs than a frame can run.
    static constexpr double kMinimumSpacing = 0.05;

    // The spacing of a chisel of this diameter (metres).
    static double spacingFor(double chiselSize);

    bool started() const { return started_; }
    // The path starts at `at`, where a dab falls.
    void begin(const glm::dvec3& at);
    // The path starts at `at` and owes a dab there: it falls with the first extension.
    void anchor(const glm::dvec3& at);
    // The path breaks (the pointer left the terrain, the stroke ended): the next piece begins
    // anew.
    void stop() { started_ = false; }
    // Extends the path in a straight line to `to`, appending to `dabs` the points on that line
    // where dabs fall. Begins the path at `to` (one dab there) when it has not started.
    void extend(const glm::dvec3& to, double spacing, std::vector<glm::dvec3>& dabs);

    // Where the path ends so far.
    const glm::dvec3& last() const { return end_; }

  private:
    glm::dvec3 end_{0.0};
    double sinceDab_ = 0.0;  // path length from the last dab to end_
    bool started_ = false;
};

}  // namespace ridgemere
