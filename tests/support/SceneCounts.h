// Counts read off a scene's tables in test expectations.
#pragma once

class cScene;

// Texture slots whose entry holds a texture.
int TexturesInUse(const cScene& scene);
