// The glBlendFunc factors that a sub-object's blend mode selects.
#pragma once

// GL enums, kept as unsigned so that this header needs no GL.
struct BlendFactors {
    unsigned source;
    unsigned destination;
};

namespace blendtable {

// Every row: modes 2 to 10, and source-alpha blending for 0, 1 and any other value.
BlendFactors ForRender(int mode);
// The single-texture draw knows rows 2 to 6 only; every other mode blends by source alpha.
BlendFactors ForSingleTex(int mode);

}  // namespace blendtable
