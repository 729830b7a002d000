#pragma once

namespace ridgemere {

// Lets screen readers read TextBlocks: headings as headings, other blocks as static text, each
// named by its text, and a field title as the label of its control (its buddy). Idempotent.
void installTextBlockAccessibility();

}  // namespace ridgemere
