// One emitter of a particle system or a lens flare on the object that carries it, and what both kinds
// share to place their emitters and to face their sprites to the view.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;
class cObj;

struct EmitterRef {
    int16_t subIndex;
    int16_t vertexIndex;
};

// Capacity of an effect's emitter table.
constexpr int MAX_EMITTERS = 999;

namespace emitter {

// Stores (sub, vertex) and the offset in the next entry while the table holds fewer than limit
// entries: the new count, or 0 when it is full.
int Append(EmitterRef (&refs)[MAX_EMITTERS], cVertex (&offsets)[MAX_EMITTERS], int16_t& count, int limit, int sub,
           int vertex, const cVertex& offset);

// The offset of entry 0 to 998 (negative indices are refused with the rest).
bool SetOffset(cVertex (&offsets)[MAX_EMITTERS], int index, int16_t x, int16_t y, int16_t z);

// The carrying object when it exists and is active and visible, else null: an object slot that is
// empty, out of range or holds an object without sub-objects carries nothing that can be drawn.
cObj* Host(cScene& scene, int obj);

// The emitter's vertex plus its offset, in the object's coordinates; false when the emitter
// addresses nothing in the object (checked at every draw: objects are replaced after binding) or
// its sub-object is hidden.
bool Place(cScene& scene, int obj, const EmitterRef& ref, const cVertex& offset, cVertex& out);

// The view's right and up axes in the frame of the current modelview matrix, each size long.
void BillboardAxes(float size, cVertex& right, cVertex& up);

}  // namespace emitter
