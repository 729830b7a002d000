/*
 * Checks how an attribute folds successive change marks into one offset and count, and how
 * whole-buffer writes mark themselves. The table applies marks to a fresh attribute each time,
 * while the second test goes through a geometry's setters and clears the range by hand in place of
 * an upload.
 */
#include <gtest/gtest.h>

#include "editor/scene/Geometry.h"

namespace ridgemere {
namespace {

// The renderer uploads exactly the pending range, so the range must cover every change made
// since the last upload.
TEST(UpdateRange, CoversEveryChangeSinceTheLastUpload) {
    struct Mark {
        std::size_t offset, count;
    };
    struct Case {
        const char* name;
        std::vector<Mark> marks;
        UpdateRange expected;
    };
    // A range is one span, so untouched floats in a gap are included: 6 to 9 and 30 to 33 give 6
    // to 33, a count of 27. A count of 0 in a mark means the whole buffer.
    const Case cases[] = {
        {"one part", {{6, 3}}, {6, 3}},
        {"two parts widen to span both", {{6, 3}, {30, 3}}, {6, 27}},
        {"overlapping parts", {{10, 5}, {8, 4}}, {8, 7}},
        {"everything", {{0, 0}}, {0, UpdateRange::whole}},
        {"a part after everything stays everything", {{0, 0}, {6, 3}}, {0, UpdateRange::whole}},
        {"everything after a part", {{6, 3}, {0, 0}}, {0, UpdateRange::whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attribute attribute;
        attribute.data.assign(60, 0.0f);
        for (const Mark& m : c.marks) {
            attribute.markChanged(m.offset, m.count);
        }
        EXPECT_EQ(attribute.updateRange.offset, c.expected.offset);
        EXPECT_EQ(attribute.updateRange.count, c.expected.count);
        // The version rises with each mark, even one that leaves the range as it was.
        EXPECT_EQ(attribute.version, c.marks.size());
    }
}

TEST(UpdateRange, IndexBufferAndSettersMarkTheWholeBuffer) {
    Geometry geometry;
    geometry.setIndex16({0, 1, 2});
    EXPECT_EQ(geometry.index.updateRange.count, UpdateRange::whole);
    geometry.index.updateRange = {};  // as after an upload
    // Without the reset above, the whole-buffer mark would absorb this one and the count would
    // stay whole.
    geometry.index.markChanged(1, 1);
    EXPECT_EQ(geometry.index.updateRange.offset, 1u);
    EXPECT_EQ(geometry.index.updateRange.count, 1u);

    Attribute& a = geometry.setAttribute("position", std::vector<float>(9, 0.0f), 3);
    EXPECT_EQ(a.updateRange.count, UpdateRange::whole);
}

}  // namespace
}  // namespace ridgemere
