#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
struct Accessor;
}  // namespace tinygltf

namespace ridgemere {

// Bytes that one import may still allocate for the data it builds.
class DecodeBudget {
  public:
    explicit DecodeBudget(std::uint64_t bytes) : remaining_(bytes) {}
    // Claims count elements of size bytes each; throws ImportError naming what when they do not
    // fit.
    void claim(std::uint64_t count, std::uint64_t size, const std::string& what);
    std::uint64_t remaining() const { return remaining_; }

  private:
    std::uint64_t remaining_;
};

// a * b, or nullopt-like false when it overflows 64 bits.
bool multiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& out);

// Reads accessors into the forms the scene graph holds, after checking that every byte read lies
// inside its buffer view and buffer. Integers become floats; normalised integers map to [0, 1]
// or [-1, 1] as glTF defines; sparse substitutions are applied. Errors throw ImportError.
class AccessorReader {
  public:
    AccessorReader(const tinygltf::Model& model, DecodeBudget& budget)
        : model_(model), budget_(budget) {}

    const tinygltf::Accessor& accessor(int index, const std::string& what) const;
    // Components per element (1 to 4); throws unless it is one of allowed.
    int components(int index, const std::string& what, std::initializer_list<int> allowed) const;

    // count × components floats.
    std::vector<float> floats(int index, const std::string& what,
                              std::initializer_list<int> allowed);
    // Indices from an unsigned byte, short or int scalar accessor.
    std::vector<std::uint32_t> indices(int index, const std::string& what);
    // The bytes of a buffer view (an image's, say), after checking it lies inside its buffer.
    std::span<const std::uint8_t> bufferViewBytes(int index, const std::string& what) const;

  private:
    const tinygltf::Model& model_;
    DecodeBudget& budget_;
};

}  // namespace ridgemere
