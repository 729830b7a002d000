#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "editor/document/PackedSurface.h"

namespace ridgemere {

// The terrain's size and grid in metres.
struct TerrainShape {
    double size = 0.0;
    double grid = 0.0;
    bool operator==(const TerrainShape&) const = default;
};

// A chunk's surface on the other side of an edit: first the geometry itself (holding it costs
// nothing until the chunk writes it, which then writes a copy), packed away from the UI thread
// soon after (`live` then empty).
struct ChunkRecord {
    std::size_t chunk = 0;  // position in the chunk list
    PackedSurface surface;
    std::shared_ptr<Geometry> live;
};

// One undoable edit, holding the other side of it: before the edit while it is done, after it
// while it is undone. Undo and redo are therefore the same exchange with the terrain. A step
// that replaced the whole terrain (a size change, an opened project) names only the chunks of
// its side that are not flat; any other step names every chunk the edit touched.
struct EditStep {
    bool wholeTerrain = false;
    TerrainShape shape;
    std::vector<ChunkRecord> chunks;

    // Live surfaces count at their full size.
    std::size_t bytes() const;
    bool packed() const;
};

// Undo and redo over edit steps within a memory budget. A new step drops the steps that could
// be redone; when the steps outgrow the budget the oldest go first (then the furthest redo
// steps), but the newest step always stays, however large. While a step still holds live
// surfaces nothing is dropped: packed, it will need a fraction of what it counts now.
class EditHistory {
  public:
    static constexpr std::size_t kDefaultBudget = std::size_t{512} << 20;
    using Exchange = std::function<void(EditStep&)>;

    explicit EditHistory(std::size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

    void record(EditStep step);
    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ < steps_.size(); }
    // Hands the step to exchange with the terrain; false when there is none. If the exchange
    // throws, the history stays where it was.
    bool undo(const Exchange& exchange);
    bool redo(const Exchange& exchange);
    void clear();
    // Changes the step of that id in place (packing its live surfaces); false when it is gone.
    bool revise(std::uint64_t id, const std::function<void(EditStep&)>& change);
    // The step of that id, or null when it is gone.
    const EditStep* find(std::uint64_t id) const;

    // Names the terrain's state: equal ids mean the same edits are done (an undo and a redo
    // come back to the same id), so a saved state can be recognised.
    std::uint64_t stateId() const;
    std::size_t memoryBytes() const { return bytes_; }
    std::size_t size() const { return steps_.size(); }
    std::size_t budget() const { return budget_; }

  private:
    struct Entry {
        EditStep step;
        std::uint64_t id;
        std::size_t bytes;
    };

    void exchange(Entry& entry, const Exchange& exchange);
    // Where the step of that id stands; size() when it is gone.
    std::size_t placeOf(std::uint64_t id) const;
    void enforceBudget();

    std::size_t budget_;
    std::deque<Entry> steps_;
    std::size_t cursor_ = 0;  // steps before it are done
    std::size_t bytes_ = 0;
    std::uint64_t nextId_ = 1;
    std::uint64_t baseId_ = 0;  // the state before the oldest kept step
};

}  // namespace ridgemere
