#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "editor/state/KeyValueStorage.h"
#include "editor/state/Store.h"
#include "editor/state/StoredRecord.h"

namespace ridgemere {

// A store whose whole record is written under its persist name after every set. Constructing
// one rehydrates it from the storage (nullptr: memory only) and writes its record back at once;
// failures are logged and leave the state in memory in force.
template <class State>
class PersistedStore : public Store<State> {
  public:
    using Fields = std::span<const stored::Field<State>>;

    // How a stored record is read where that differs from how it is written.
    struct Reading {
        Fields fields = {};                 // empty: the written fields
        void (*correct)(State&) = nullptr;  // applied to the merged record before it is taken
    };

    // `persistName` and `fields` must outlive the store; `reading` is used up in here.
    PersistedStore(std::string_view persistName, Fields fields, KeyValueStorage* storage,
                   Reading reading = {})
        : persistName_(persistName), fields_(fields), storage_(storage) {
        auto state = stored::hydrate<State>(storage_, persistName_,
                                            reading.fields.empty() ? fields_ : reading.fields);
        if (state) {
            if (reading.correct) {
                reading.correct(*state);
            }
            this->replaceState(std::move(*state));
            persist(this->state());
        }
    }

  protected:
    void persist(const State& state) override {
        stored::writeRecord(storage_, persistName_, state, fields_);
    }

  private:
    std::string_view persistName_;
    Fields fields_;
    KeyValueStorage* storage_ = nullptr;
};

}  // namespace ridgemere
