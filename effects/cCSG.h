// Stencil-parity CSG of two scene objects: their intersection, or the first minus the second.
#pragma once

#include <cstdint>

class cScene;
class cObj;

class cCSG {
public:
    // Operands a (object1) and b (object2); intersect true draws their intersection, false a minus b.
    cCSG(cScene* scene, int16_t a, int b, bool intersect);
    // Clears the operand marks of the current a and b.
    ~cCSG();
    cCSG(const cCSG&) = delete;
    cCSG& operator=(const cCSG&) = delete;

    // New operands and mode, inactive; the marks stay as they are.
    void Set(int16_t a, int b, bool intersect);
    // Marks both operands and activates whatever the argument: true when shadows are enabled and both
    // indices lie below the object count; otherwise false with nothing changed.
    bool SetActive(bool);
    // The CSG pass; leaves b inactive.
    void Render();
    // One parity step: x's surface of that winding in the depth buffer, y's faces in front of it counted
    // into the stencil, then x coloured where the count's lowest bit passes stencilTest against 0.
    void Apply(cObj* x, cObj* y, int winding, unsigned int stencilTest);

    int32_t object1;
    int32_t object2;
    bool opMode;
    bool active = false;
    cScene* ownerScene;

private:
    cObj* Operand(int index) const;
    void Unmark(int index);
};
