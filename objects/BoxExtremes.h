// Axis-aligned extremes of a set of points, starting from the engine's empty box, and the corners they span.
#pragma once

#include "engine/types.h"

struct BoxExtremes {
    cVertex min;
    cVertex max;

    // Minima 65535 and maxima -65535: what an object without geometry keeps.
    static BoxExtremes Empty();
    // The extremes of the eight corners of a (possibly rotated) box.
    static BoxExtremes Of(const cBox& box);

    // NaN coordinates compare false and so leave the extremes alone.
    void Add(const cVertex& p);
    void Merge(const BoxExtremes& other);
    // The eight corners in the engine's corner order.
    cBox Corners() const;
};
