#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ridgemere {

struct TextEntry {
    std::string_view key;  // dotted path from the table's top: "geometry.fields.chiselSize"
    std::string_view text;
};

// All texts of one language, in key order. Both tables have the same keys in the same order.
class TextTable {
  public:
    TextTable(std::string_view id, std::string_view name, std::vector<TextEntry> entries)
        : id_(id), name_(name), entries_(std::move(entries)) {}

    std::string_view id() const { return id_; }      // "_id": the value stored in `language`
    std::string_view name() const { return name_; }  // "_name": in the table's own language
    std::span<const TextEntry> entries() const { return entries_; }
    // The text under the key, or nullptr when the table has no such key.
    const std::string_view* find(std::string_view dottedKey) const;

  private:
    std::string_view id_;
    std::string_view name_;
    std::vector<TextEntry> entries_;
};

// The tables in their fixed order: "en", then "fi" (the order of the language list).
std::span<const TextTable* const> textTables();
bool hasTextTable(std::string_view languageId);
// The table with the id; an unknown id gives the "en" table.
const TextTable& textTable(std::string_view languageId);

// The text under the dotted key. A missing key is a programming error: it is logged and the
// key itself is returned so that the screen still shows something recognisable.
std::string text(const TextTable& table, std::string_view dottedKey);

// The table's keys in order.
std::vector<std::string_view> textKeys(const TextTable& table);

// "Chisel size: 32m": title, ": ", the number in its shortest form, then the unit.
std::string composeLabel(std::string_view title, double value, std::string_view unit = {});

}  // namespace ridgemere
