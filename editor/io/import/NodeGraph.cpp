/*
 * Checks the node hierarchy of a parsed glTF model before other code walks it. The model-wide
 * check goes through child indices, then cycles, then double parents; the scene check looks at one
 * scene's list of roots. The second uses child indices without a range test, so the first must
 * have passed on the same model. A failed check throws ImportError with the node numbers in its
 * text.
 */
#include "editor/io/import/NodeGraph.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "editor/io/import/ImportError.h"

namespace ridgemere {

// The order of the passes matters: the cycle search and the parent pass index arrays by child
// number and rely on the range test before them.
void checkNodeGraph(const tinygltf::Model& model) {
    const std::size_t n = model.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (const int child : model.nodes[i].children) {
            if (child < 0 || static_cast<std::size_t>(child) >= n) {
                throw ImportError(
                    {ImportReason::MissingObject, {{"object", "node " + std::to_string(child)}}},
                    "node " + std::to_string(i) + " has the child " + std::to_string(child) +
                        ", which does not exist");
            }
        }
    }
    // Depth-first over every node without recursion: grey nodes are on the current path.
    enum : std::uint8_t { White, Grey, Black };
    // White nodes have not been reached, black ones are finished with everything below them.
    std::vector<std::uint8_t> colour(n, White);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next child position
    for (std::size_t start = 0; start < n; ++start) {
        if (colour[start] != White) {
            continue;
        }
        colour[start] = Grey;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            // These references point into the stack and dangle after a push_back, so next is
            // advanced before the push and both are bound again on the next turn.
            auto& [node, next] = stack.back();
            const auto& children = model.nodes[node].children;
            if (next == children.size()) {
                colour[node] = Black;
                stack.pop_back();
                continue;
            }
            const auto child = static_cast<std::size_t>(children[next++]);
            // A grey child is an ancestor of the current node or the node itself: a node that
            // lists itself is already grey here. A black child is passed over, which is why shared
            // children need the parent pass below.
            if (colour[child] == Grey) {
                throw ImportError("the node graph has a cycle through node " +
                                  std::to_string(child));
            }
            if (colour[child] == White) {
                colour[child] = Grey;
                stack.push_back({child, 0});
            }
        }
    }
    // A child listed twice by the same node is refused here too, since its entry is already set
    // the second time.
    std::vector<int> parent(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        for (const int child : model.nodes[i].children) {
            auto& p = parent[static_cast<std::size_t>(child)];
            if (p >= 0) {
                throw ImportError("node " + std::to_string(child) + " has two parents, nodes " +
                                  std::to_string(p) + " and " + std::to_string(i));
            }
            p = static_cast<int>(i);
        }
    }
}

void checkSceneRoots(const tinygltf::Model& model, const tinygltf::Scene& scene,
                     const std::string& what) {
    std::vector<bool> isRoot(model.nodes.size(), false);
    for (const int root : scene.nodes) {
        if (root < 0 || static_cast<std::size_t>(root) >= model.nodes.size()) {
            throw ImportError(
                {ImportReason::MissingObject, {{"object", "node " + std::to_string(root)}}},
                what + " refers to node " + std::to_string(root) + ", which does not exist");
        }
        if (isRoot[static_cast<std::size_t>(root)]) {
            throw ImportError(what + " lists node " + std::to_string(root) + " twice");
        }
        isRoot[static_cast<std::size_t>(root)] = true;
    }
    // All nodes of the model are searched, so a root is also refused when its parent lies outside
    // this scene.
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        for (const int child : model.nodes[i].children) {
            if (isRoot[static_cast<std::size_t>(child)]) {
                throw ImportError("node " + std::to_string(child) + " is a root of " + what +
                                  " and also a child of node " + std::to_string(i));
            }
        }
    }
}

}  // namespace ridgemere
