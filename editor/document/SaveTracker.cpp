/*
 * Finds the chunks that differ from the project file by comparing a revision counter per chunk
 * with the revision last saved. A save takes a plan(), writes its chunks and hands the same plan
 * to saved(). Edits made in between stay pending.
 */
#include "editor/document/SaveTracker.h"

namespace ridgemere {

void SaveTracker::edited(const std::vector<std::size_t>& chunks) {
    for (std::size_t chunk : chunks) {
        if (chunk < revision_.size()) {
            ++revision_[chunk];
        }
    }
}

void SaveTracker::replaced(std::size_t chunkCount) {
    // Revision 1 against a saved 0 makes every chunk count as changed.
    revision_.assign(chunkCount, 1);
    savedRevision_.assign(chunkCount, 0);
    ++replacement_;
    complete_ = true;
}

void SaveTracker::matchesFile() {
    savedRevision_ = revision_;
    complete_ = false;
}

bool SaveTracker::pending() const {
    return complete_ || revision_ != savedRevision_;
}

SaveTracker::Plan SaveTracker::plan(bool complete) const {
    Plan plan;
    plan.complete = complete || complete_;
    plan.replacement = replacement_;
    for (std::size_t i = 0; i < revision_.size(); ++i) {
        if (plan.complete || revision_[i] != savedRevision_[i]) {
            plan.chunks.push_back(i);
            plan.revisions.push_back(revision_[i]);
        }
    }
    return plan;
}

void SaveTracker::saved(const Plan& plan) {
    if (plan.replacement != replacement_) {
        return;  // the terrain was replaced while saving: the file holds the old one
    }
    for (std::size_t i = 0; i < plan.chunks.size(); ++i) {
        // Stores the planned revision, not the current one: a chunk planned at 3 and edited to 4
        // stays pending.
        savedRevision_[plan.chunks[i]] = plan.revisions[i];
    }
    if (plan.complete) {
        complete_ = false;
    }
}

}  // namespace ridgemere
