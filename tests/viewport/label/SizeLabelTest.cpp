/*
 * Checks the label that writes a terrain's size into the viewport: the text for a size, the world
 * corner it sits at, its fixed scale and its backward tilt. Both tests build a label on a freshly
 * loaded font and set a size before they read its mesh.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "editor/viewport/label/SizeLabel.h"

namespace ridgemere {
namespace {

std::shared_ptr<const SdfFont> labelFont() {
    std::ifstream in(RIDGEMERE_SOURCE_DIR "/assets/fonts/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    // The characters listed here cover what the size texts use: the ten digits, the space and the
    // x.
    return std::make_shared<SdfFont>(std::move(bytes), "0123456789 x");
}

TEST(SizeLabel, SitsAtTheFarCornerWithTheSizeAsText) {
    struct Case {
        double size;
        const char* text;
    };
    const Case cases[] = {
        {512, "512 x 512"}, {5120, "5120 x 5120"}, {64, "64 x 64"}, {102400, "102400 x 102400"}};
    SizeLabel label(labelFont());
    for (const auto& c : cases) {
        // One label serves the cases in turn, so a call must replace the text and corner left by
        // the size before: 512 gives -256, then 5120 gives -2560.
        label.setGeometrySize(c.size);
        EXPECT_EQ(label.text(), c.text);
        const float corner = static_cast<float>(-c.size / 2);
        EXPECT_EQ(label.mesh()->position, glm::vec3(corner, 0, corner));
        // One em is 16 m in the world whatever the terrain's size.
        EXPECT_EQ(label.mesh()->scale, glm::vec3(16));
    }
}

TEST(SizeLabel, TextLeansBackTowardTheStartingCamera) {
    SizeLabel label(labelFont());
    label.setGeometrySize(512);
    const glm::mat4 world = label.mesh()->worldMatrix();
    // The text's up direction tips to (0, 0.707, -0.707); it reads along +X.
    const glm::vec3 up = glm::normalize(glm::vec3(world * glm::vec4(0, 1, 0, 0)));
    const glm::vec3 reading = glm::normalize(glm::vec3(world * glm::vec4(1, 0, 0, 0)));
    EXPECT_NEAR(up.y, 0.70710678f, 1e-6);
    EXPECT_NEAR(up.z, -0.70710678f, 1e-6);
    EXPECT_NEAR(reading.x, 1.0f, 1e-6);
    // The bottom-left corner of the block is the label's position.
    const glm::vec3 origin(world * glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(origin, glm::vec3(-256, 0, -256));
    EXPECT_TRUE(label.mesh()->material->transparent);
    EXPECT_EQ(label.mesh()->material->side, Side::Double);
}

}  // namespace
}  // namespace ridgemere
