#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ridgemere {

// A node of the scene graph: transform, visibility and ordered children. Objects are shared
// so that a removed object (detached, not destroyed) can be added again later.
class Object3D {
  public:
    Object3D() = default;
    Object3D(const Object3D&) = delete;
    Object3D& operator=(const Object3D&) = delete;
    virtual ~Object3D();

    std::string name;
    glm::vec3 position{0.0f};
    glm::quat quaternion{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    bool visible = true;
    bool frustumCulled = true;
    bool castShadow = false;
    bool receiveShadow = false;
    int renderOrder = 0;

    // When set, replaces position, quaternion and scale as the local transform.
    bool useLocalMatrix = false;
    glm::mat4 localMatrixOverride{1.0f};

    // Euler angles in radians, applied in the order X, Y, Z.
    void setRotation(const glm::vec3& eulerXYZ);
    glm::vec3 rotation() const;

    void lookAt(const glm::vec3& worldTarget, const glm::vec3& up = {0.0f, 1.0f, 0.0f});

    glm::mat4 localMatrix() const;
    glm::mat4 worldMatrix() const;
    glm::vec3 worldPosition() const;

    void add(std::shared_ptr<Object3D> child);
    // Detaches the child; it stays alive as long as someone else holds it.
    bool remove(const Object3D* child);
    void removeFromParent();
    void clear();

    Object3D* parent() const { return parent_; }
    const std::vector<std::shared_ptr<Object3D>>& children() const { return children_; }

    // Visits this object and every descendant, depth first, parents before children.
    void traverse(const std::function<void(Object3D&)>& visit);
    // As traverse, but skips hidden objects and their subtrees.
    void traverseVisible(const std::function<void(Object3D&)>& visit);

  private:
    Object3D* parent_ = nullptr;
    std::vector<std::shared_ptr<Object3D>> children_;
};

class Group : public Object3D {};

// The root of what the viewport draws; it has no background, environment or fog.
class Scene : public Object3D {};

}  // namespace ridgemere
