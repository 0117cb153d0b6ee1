// Faults of particular OpenGL renderers that the scene works around, and the renderer name they are told by.
#pragma once

// True for a GL_RENDERER naming a software rasteriser whose anisotropic filtering stalls for seconds on
// faces seen nearly edge-on (Mesa's llvmpipe and softpipe); false for null.
bool quirks_AnisotropyStalls(const char* renderer);

// The current context's GL_RENDERER, or the test hook's name while one is set; null without either.
const char* quirks_RendererName();
// Makes quirks_RendererName give name instead of the context's (null: the context's again), so that tests
// on a software renderer can take the path of other renderers. The name must outlive the hook.
void quirks_SetRendererHook(const char* name);
