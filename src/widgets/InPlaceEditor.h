#pragma once

namespace corvane {

// An open in-place cell editor: EndEdit applies its text to the cell (or
// drops it when cancelled) and closes it; it ends only once.
class InPlaceEditor {
public:
    virtual ~InPlaceEditor() = default;
    virtual void EndEdit() = 0;
};

} // namespace corvane
