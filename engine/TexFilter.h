// The filter modes the scene builds its textures with (texFilter and SetTexFilter).
#pragma once

enum tex_filter : int {
    tf_nearest = 0,
    tf_bilinear = 1,
    tf_mipmap = 2,
    tf_anisotropic = 3,
    tf_mipmap_anisotropic = 4,
    tf_trilinear = 5,
    tf_trilinear_anisotropic = 6,
};
