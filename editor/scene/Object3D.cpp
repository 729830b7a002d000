/*
 * Maintains the scene tree and derives transforms from it. A parent owns its children through
 * shared pointers, while a child holds a plain pointer back, and add, remove and the destructor
 * keep the two in step. World matrices are not cached: each request multiplies the local matrices
 * up to the root, so moving a parent affects its descendants at once. Traversals walk copies of
 * the child lists, which lets visitors edit the tree.
 */
#include "editor/scene/Object3D.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace ridgemere {

// Children held elsewhere outlive this node, so their back pointers must not be left pointing at
// it.
Object3D::~Object3D() {
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

void Object3D::setRotation(const glm::vec3& e) {
    // Intrinsic X, then Y, then Z: the matrix is Rx * Ry * Rz.
    quaternion = glm::quat_cast(glm::eulerAngleXYZ(e.x, e.y, e.z));
}

// The angles reproduce the stored rotation but may differ from those given to setRotation, since
// several triples describe one rotation.
glm::vec3 Object3D::rotation() const {
    glm::vec3 e;
    glm::extractEulerAngleXYZ(glm::mat4_cast(quaternion), e.x, e.y, e.z);
    return e;
}

void Object3D::lookAt(const glm::vec3& worldTarget, const glm::vec3& up) {
    const glm::vec3 eye = worldPosition();
    glm::vec3 forward = worldTarget - eye;
    // A target at the eye gives no direction, and normalizing a zero vector would yield NaN.
    if (glm::dot(forward, forward) == 0.0f) {
        return;
    }
    forward = glm::normalize(forward);
    glm::vec3 upAxis = up;
    // An up vector parallel to the view leaves the sideways axis undefined. Looking straight down
    // with up +Y gives a dot product of -1; forward.z is 0, so +Z takes its place.
    if (std::abs(glm::dot(forward, glm::normalize(up))) > 0.999999f) {
        upAxis = std::abs(forward.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    }
    // Cameras and lights look along their local -Z.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), forward, upAxis);
    // The view matrix takes world to local; for a pure rotation the transpose is the inverse,
    // which gives the node's world orientation.
    glm::quat world = glm::quat_cast(glm::transpose(glm::mat3(view)));
    if (parent_ != nullptr) {
        glm::vec3 s, t, skew;
        glm::vec4 persp;
        glm::quat parentRotation;
        glm::decompose(parent_->worldMatrix(), s, parentRotation, t, skew, persp);
        // World rotation is parent times local, so removing the parent's from the left leaves the
        // local one.
        world = glm::inverse(parentRotation) * world;
    }
    quaternion = glm::normalize(world);
}

glm::mat4 Object3D::localMatrix() const {
    if (useLocalMatrix) {
        return localMatrixOverride;
    }
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    m *= glm::mat4_cast(quaternion);
    return glm::scale(m, scale);
}

glm::mat4 Object3D::worldMatrix() const {
    const glm::mat4 local = localMatrix();
    return parent_ != nullptr ? parent_->worldMatrix() * local : local;
}

glm::vec3 Object3D::worldPosition() const {
    return glm::vec3(worldMatrix()[3]);
}

void Object3D::add(std::shared_ptr<Object3D> child) {
    if (!child || child.get() == this) {
        return;
    }
    // The by-value pointer keeps the child alive while its old parent lets go. Adding a child
    // again to the same parent moves it to the end.
    child->removeFromParent();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

bool Object3D::remove(const Object3D* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) {
        return false;
    }
    (*it)->parent_ = nullptr;
    children_.erase(it);
    return true;
}

void Object3D::removeFromParent() {
    if (parent_ != nullptr) {
        // This may release the last reference and destroy this object, so nothing may touch it
        // afterwards.
        parent_->remove(this);
    }
}

void Object3D::clear() {
    while (!children_.empty()) {
        // Going through remove also resets each child's parent pointer, which clearing the vector
        // would not.
        remove(children_.front().get());
    }
}

void Object3D::traverse(const std::function<void(Object3D&)>& visit) {
    // The visit precedes the copy, so children it adds to or removes from this node count in the
    // walk.
    visit(*this);
    // Copy: a visitor may detach children while we walk.
    const auto children = children_;
    for (const auto& child : children) {
        child->traverse(visit);
    }
}

void Object3D::traverseVisible(const std::function<void(Object3D&)>& visit) {
    if (!visible) {
        return;
    }
    visit(*this);
    // The copy also keeps the children alive: one detached by a sibling's visit is still visited
    // in this pass.
    const auto children = children_;
    for (const auto& child : children) {
        child->traverseVisible(visit);
    }
}

}  // namespace ridgemere
