#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ridgemere {

// Which chunks a file (a project, the recovery file) lacks, so that a save writes only those.
// Every edit bumps its chunks' revisions; a finished save marks the revisions it wrote, so an
// edit made while the save ran stays pending.
class SaveTracker {
  public:
    struct Plan {
        bool complete = false;  // a new file with every chunk
        std::vector<std::size_t> chunks;
        std::vector<std::uint64_t> revisions;
        std::uint64_t replacement = 0;
    };

    // A terrain of chunkCount chunks that the file does not hold at all (a new size, a first
    // save, another project).
    explicit SaveTracker(std::size_t chunkCount = 0) { replaced(chunkCount); }

    void edited(const std::vector<std::size_t>& chunks);
    void replaced(std::size_t chunkCount);
    // The file now holds exactly the terrain (it was just read from it).
    void matchesFile();

    bool pending() const;
    // What the file lacks; with `complete`, every chunk (for a new file).
    Plan plan(bool complete = false) const;
    void saved(const Plan& plan);

  private:
    std::vector<std::uint64_t> revision_;
    std::vector<std::uint64_t> savedRevision_;
    std::uint64_t replacement_ = 0;
    bool complete_ = true;  // the next save must write a whole file
};

}  // namespace ridgemere
