/*
 * Keeps edit steps in one deque split by cursor_: those before it can be undone, those from it on
 * redone. Undo and redo hand a step to the caller's exchange and then move the cursor across it.
 * Every change to a step or to the deque also adjusts bytes_, which enforceBudget compares with
 * the limit.
 */
#include "editor/document/EditHistory.h"

#include <algorithm>
#include <utility>

namespace ridgemere {

std::size_t EditStep::bytes() const {
    std::size_t total = sizeof(EditStep);
    for (const ChunkRecord& record : chunks) {
        total += sizeof(ChunkRecord) + record.surface.capacity() +
                 (record.live ? surfaceBytes(*record.live) : 0);
    }
    return total;
}

bool EditStep::packed() const {
    return std::ranges::none_of(chunks,
                                [](const ChunkRecord& record) { return record.live != nullptr; });
}

void EditHistory::record(EditStep step) {
    while (steps_.size() > cursor_) {
        bytes_ -= steps_.back().bytes;
        steps_.pop_back();
    }
    const std::size_t bytes = step.bytes();
    // Ids are never reused: after steps 1 and 2 and one undo, a new step gets 3, so a state saved
    // at 2 is not mistaken for it.
    steps_.push_back({std::move(step), nextId_++, bytes});
    bytes_ += bytes;
    cursor_ = steps_.size();
    enforceBudget();
}

bool EditHistory::undo(const Exchange& exchange) {
    if (!canUndo()) {
        return false;
    }
    this->exchange(steps_[cursor_ - 1], exchange);
    --cursor_;
    enforceBudget();
    return true;
}

bool EditHistory::redo(const Exchange& exchange) {
    if (!canRedo()) {
        return false;
    }
    this->exchange(steps_[cursor_], exchange);
    ++cursor_;
    enforceBudget();
    return true;
}

void EditHistory::exchange(Entry& entry, const Exchange& exchange) {
    // The callback runs before any bookkeeping, so if it throws, neither the byte count nor the
    // cursor has moved. The step is measured again because its contents may have changed size.
    exchange(entry.step);
    bytes_ -= entry.bytes;
    entry.bytes = entry.step.bytes();
    bytes_ += entry.bytes;
}

std::size_t EditHistory::placeOf(std::uint64_t id) const {
    const auto entry =
        std::ranges::find_if(steps_, [id](const Entry& candidate) { return candidate.id == id; });
    return static_cast<std::size_t>(entry - steps_.begin());
}

const EditStep* EditHistory::find(std::uint64_t id) const {
    const std::size_t place = placeOf(id);
    return place < steps_.size() ? &steps_[place].step : nullptr;
}

bool EditHistory::revise(std::uint64_t id, const std::function<void(EditStep&)>& change) {
    const std::size_t place = placeOf(id);
    if (place == steps_.size()) {
        return false;
    }
    exchange(steps_[place], change);
    enforceBudget();
    return true;
}

void EditHistory::clear() {
    // The terrain itself stays as it is, so its id must survive the loss of the steps.
    baseId_ = stateId();
    steps_.clear();
    cursor_ = 0;
    bytes_ = 0;
}

std::uint64_t EditHistory::stateId() const {
    return cursor_ == 0 ? baseId_ : steps_[cursor_ - 1].id;
}

void EditHistory::enforceBudget() {
    if (!std::ranges::all_of(steps_, [](const Entry& entry) { return entry.step.packed(); })) {
        return;
    }
    while (bytes_ > budget_ && steps_.size() > 1) {
        if (cursor_ > 0) {
            // The oldest done step can no longer be undone, so the state after it becomes the
            // base.
            baseId_ = steps_.front().id;
            bytes_ -= steps_.front().bytes;
            steps_.pop_front();
            --cursor_;
        } else {
            bytes_ -= steps_.back().bytes;
            steps_.pop_back();
        }
    }
}

}  // namespace ridgemere
