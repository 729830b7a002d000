/*
 * Moves one store's record between storage and JSON. loadRecord() takes the stored text through
 * the size and depth limits, the parse and the version check to its "state" member, and returns an
 * outcome that hydrate() acts on: work without storage, keep the defaults, or merge.
 * writeRecordText() is the way back. Storage and JSON exceptions from reading, parsing and writing
 * are caught and logged here, so a store carries on with what it has in memory.
 */
#include "editor/state/StoredRecord.h"

#include "editor/base/JsonText.h"
#include "editor/base/Log.h"

namespace ridgemere::stored {
namespace {

// Stored texts beyond these limits are treated as not being JSON: no settings record comes
// near them, and refusing them early keeps a damaged or hostile file from exhausting memory
// or the stack.
constexpr std::size_t maxRecordBytes = 1024 * 1024;
constexpr int maxRecordDepth = 32;

constexpr const char* migrationError =
    "State loaded from storage couldn't be migrated since no migrate function was provided";

}  // namespace

std::string shown(const Json& value) {
    std::string text = toJsonText(value, JsonLayout::Compact);
    constexpr std::size_t limit = 80;
    if (text.size() > limit) {
        // A text of 100 bytes is logged as its first 80 and three dots.
        text.resize(limit);
        text += "...";
    }
    return text;
}

// `used` is what the field holds after the fallback: its default, or the nearest bound for a
// number outside its range.
void warnUnusable(std::string_view persistName, std::string_view field, const Json& value,
                  const std::string& why, const Json& used) {
    logWarning("Stored \"" + std::string(persistName) + "\" field \"" + std::string(field) +
               "\" has the value " + shown(value) + ", " + why + "; using " + shown(used) +
               " instead");
}

Loaded loadRecord(KeyValueStorage* storage, std::string_view persistName) {
    if (!storage) {
        return {LoadOutcome::Unavailable, nullptr};
    }
    const std::string name(persistName);
    std::optional<std::string> text;
    try {
        text = storage->read(name);
    } catch (const StorageError& error) {
        // Writing defaults over a record that could not be read would destroy it.
        logError(std::string(error.what()) + "; \"" + name + "\" is kept in memory for this run");
        return {LoadOutcome::Unavailable, nullptr};
    }
    if (!text) {
        // A missing record still counts as Merge: the null state yields plain defaults, and a
        // store that writes back on construction then creates the record.
        return {LoadOutcome::Merge, nullptr};
    }

    // Unlike Unavailable, this outcome leaves the store its storage pointer, so the next change
    // can still be written.
    const auto invalid = [&](const std::string& why) {
        logWarning("Stored \"" + name + "\" record is not valid JSON (" + why +
                   "); using the defaults until the next change replaces it");
        return Loaded{LoadOutcome::Invalid, nullptr};
    };
    if (text->size() > maxRecordBytes) {
        return invalid("larger than " + std::to_string(maxRecordBytes) + " bytes");
    }
    // Measured on the raw text, before the parse builds a tree from it; a depth of 32 passes and
    // 33 is refused.
    if (scanJsonShape(*text).depth > maxRecordDepth) {
        return invalid("nested deeper than " + std::to_string(maxRecordDepth) + " levels");
    }
    Json record;
    try {
        record = Json::parse(*text);
    } catch (const Json::exception& error) {
        return invalid(error.what());
    }

    if (!record.is_object()) {
        return {LoadOutcome::Merge, nullptr};
    }
    // Only a numeric version other than zero is refused. A record with no version, or with one
    // that is not a number, is read like version 0.
    if (const auto version = record.find("version");
        version != record.end() && version->is_number() && version->get<double>() != 0) {
        logError(migrationError);
        return {LoadOutcome::Merge, nullptr};
    }
    const auto state = record.find("state");
    if (state == record.end()) {
        return {LoadOutcome::Merge, nullptr};
    }
    if (!state->is_object()) {
        logWarning("Stored \"" + name + "\" record has the state " + shown(*state) +
                   ", which is not an object; using the defaults");
        return {LoadOutcome::Merge, nullptr};
    }
    return {LoadOutcome::Merge, *state};
}

void writeRecordText(KeyValueStorage* storage, std::string_view persistName,
                     const std::function<std::string()>& text) {
    const std::string name(persistName);
    if (!storage) {
        logWarning("Unable to update item \"" + name + "\": the storage is currently unavailable");
        return;
    }
    try {
        // The text is built by a callback so that serialising happens only when there is a
        // storage, and inside this try, where a JSON exception is logged just as a storage failure
        // is.
        storage->write(name, text());
    } catch (const StorageError& error) {
        logError("Failed to store \"" + name + "\": " + error.what());
    } catch (const Json::exception& error) {
        logError("Failed to store \"" + name + "\": " + error.what());
    }
}

}  // namespace ridgemere::stored
