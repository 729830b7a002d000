#include <gtest/gtest.h>

#include "editor/viewport/render/ToneMapping.h"

namespace ridgemere {
namespace {

struct ToneCase {
    glm::vec3 linear;
    float exposure;
    glm::vec3 toneMapped;  // still linear, clamped
    glm::vec3 encoded;     // after the sRGB transfer
};

// Reference values computed separately in double precision (Python) from the published
// matrices and fit constants, not from this code.
const ToneCase kCases[] = {
    {{0, 0, 0}, 1.2f, {0, 0, 0}, {0, 0, 0}},
    {{0.18f, 0.18f, 0.18f},
     1.0f,
     {0.213105f, 0.213105f, 0.213103f},
     {0.498988f, 0.498988f, 0.498985f}},
    {{0.18f, 0.18f, 0.18f},
     1.2f,
     {0.265341f, 0.265341f, 0.265338f},
     {0.551975f, 0.551975f, 0.551972f}},
    {{0.18f, 0.18f, 0.18f},
     2.0f,
     {0.439741f, 0.439741f, 0.439736f},
     {0.694177f, 0.694177f, 0.694174f}},
    {{1, 1, 1}, 1.2f, {0.803562f, 0.803562f, 0.803554f}, {0.908113f, 0.908113f, 0.908109f}},
    {{1, 0.5f, 0.25f}, 1.2f, {0.829792f, 0.630282f, 0.430278f}, {0.921090f, 0.815413f, 0.687417f}},
    {{4, 4, 4}, 1.2f, {0.963039f, 0.963039f, 0.963030f}, {0.983574f, 0.983574f, 0.983570f}},
    // The fit tends to 1 / 0.983729 and is clamped to 1.
    {{100, 100, 100}, 1.0f, {1, 1, 1}, {1, 1, 1}},
    // Near black: the fit's offset pulls values below zero, and the clamp keeps them at zero;
    // what survives lies in the linear segment of the sRGB curve.
    {{0.001f, 0.002f, 0.0005f}, 1.2f, {0, 0.000089f, 0}, {0, 0.001152f, 0}},
    {{0.5f, 0.1f, 0.9f},
     0.1f,
     {0.025248f, 0.002286f, 0.069058f},
     {0.172781f, 0.029534f, 0.291411f}},
    // Pure primaries bleed into the other channels through the two matrices.
    {{1, 0, 0}, 1.2f, {1, 0.021803f, 0.010178f}, {1, 0.159274f, 0.100996f}},
    {{0, 1, 0}, 1.2f, {0.373423f, 0.815611f, 0.139455f}, {0.644847f, 0.914104f, 0.409266f}},
    {{0, 0, 1}, 1.2f, {0.004506f, 0, 0.822171f}, {0.056092f, 0, 0.917344f}},
};

TEST(ToneMapping, MatchesIndependentlyComputedTable) {
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "linear (" << c.linear.x << ", " << c.linear.y << ", "
                                          << c.linear.z << ") at exposure " << c.exposure);
        const glm::vec3 mapped = acesFilmicToneMap(c.linear, c.exposure);
        const glm::vec3 encoded = toneMapToSrgb(c.linear, c.exposure);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mapped[i], c.toneMapped[i], 2e-5f) << "channel " << i;
            EXPECT_NEAR(encoded[i], c.encoded[i], 5e-5f) << "channel " << i;
        }
    }
}

TEST(ToneMapping, SrgbTransferSwitchesAtItsThreshold) {
    // Below and at 0.0031308 the curve is the straight segment; above, the power law. Both
    // meet there (0.04045), so a wrong threshold or slope shows as a jump.
    const glm::vec3 at = linearToSrgbEncode(glm::vec3(0.0031308f));
    EXPECT_NEAR(at.x, 0.0031308f * 12.92f, 1e-7f);
    const glm::vec3 above = linearToSrgbEncode(glm::vec3(0.0031309f));
    EXPECT_NEAR(above.x, 0.04045f, 2e-5f);
    EXPECT_NEAR(linearToSrgbEncode(glm::vec3(0.5f)).x, 0.735357f, 1e-5f);
    EXPECT_FLOAT_EQ(linearToSrgbEncode(glm::vec3(1.0f)).x, 1.0f);
}

TEST(ToneMapping, BrighterExposureNeverDarkens) {
    for (float v : {0.01f, 0.1f, 0.5f, 1.0f, 3.0f}) {
        const float low = acesFilmicToneMap(glm::vec3(v), 1.2f).x;
        const float high = acesFilmicToneMap(glm::vec3(v), 2.0f).x;
        EXPECT_GT(high, low) << "at " << v;
    }
}

}  // namespace
}  // namespace ridgemere
