// The scene: the hub that owns every object, light, effect, texture and the frame loop.
#pragma once

#include <cstdint>

#include "engine/SlotRegistry.h"
#include "engine/TexFilter.h"
#include "engine/TexSlot.h"
#include "engine/types.h"

class GLContext;
class cObj;
class cLight;
class cShadow;
class cFlare;
class cCSG;
class cWater;
class cFluide;
class cTexGfx;
class cParticle;
class cSkybox;
class cBlur;
class cGlow;
class cBloom;
class cParser;
class cRad;
class cShadowMap;
class cLightScatter;
class cDeform;
class cKeyFramer;
struct FontGlyph;
struct FontKerningPair;
class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;

constexpr int MAX_SLOTS = 999;
constexpr int MAX_LIGHTS = 8;
constexpr int SCENE_PATH_SIZE = 255;

// A mouse point in view coordinates, y growing upwards.
struct ScenePoint {
    int16_t y;
    int16_t x;
};

class cScene {
public:
    cScene(void* hostWindow, GLContext* context, const char* bundlePath);
    ~cScene();
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;

    // Registry and lifecycle.
    bool InitParams();
    bool DeleteScene();
    bool CleanUp();
    void Start();
    void Stop();
    bool SetFolders(const char* bundlePath);
    char* GetFolderData();
    void UpdateObjects();
    void SetAlphaTest(float threshold);
    int objCheck(int obj, int sub, int mat, int vertex);
    int NewObj(const char* name, bool center);
    int DeleteObj(int slot);
    int NewScript(const char* name);
    int DeleteScript();
    int NewLight();
    int NewLight(int followedObject);
    int DeleteLight(int slot);
    // Water and fluid surfaces, key framers and deformers (created with an object: bound to its sub-object 0,
    // driving it, -1 the camera; deformed, the object naming its deformer in deformIndex).
    int NewWater();
    int NewWater(int obj);
    int DeleteWater(int slot);
    int NewFluide();
    int NewFluide(int obj);
    int DeleteFluide(int slot);
    // Texture animators (created with an object: bound to its sub-object 0, material 0).
    int NewTexGfx();
    int NewTexGfx(int obj);
    int DeleteTexGfx(int slot);
    int NewKeyframer();
    int NewKeyframer(int obj);
    int DeleteKeyframer(int slot);
    int NewDeform();
    int NewDeform(int obj);
    // Objects whose deformIndex names the deformer lose the link.
    int DeleteDeform(int slot);
    // Caster a and the object whose mesh forms the volume (negative: a's own), as 16-bit values.
    int NewShadow(int caster, int mesh);
    int DeleteShadow(int slot);
    // Operands a (as a 16-bit value) and b; intersect false draws a minus b. Created inactive.
    int NewCSG(int a, int b, bool intersect);
    int DeleteCSG(int slot);
    // 1 when made; 0 when one exists or there is no GL context.
    int NewShadowMap();
    int DeleteShadowMap();
    // The radiosity baker: NewRad replaces an existing one; destroying it restores the scene and writes its files.
    int NewRad();
    int DeleteRad();
    // Every material's lightmap and lightmap coordinates; a texture still named by another material stays.
    void DeleteLightmaps();
    int NewParticle();
    int NewParticle(int obj);
    int DeleteParticle(int slot);
    int NewFlare();
    int NewFlare(int obj);
    int DeleteFlare(int slot);
    // 0 when a sky box already exists.
    int NewSkybox();
    int DeleteSkybox();
    int NewBloom();
    int DeleteBloom();
    int NewGlow();
    int DeleteGlow();
    int NewBlur();
    int DeleteBlur();
    int NewLightScatter();
    int DeleteLightScatter();

    // Frame loop.
    void Render();
    void RenderStereo();
    int RenderStep1();
    void RenderStep2();
    void RenderStep3();
    void RenderOperators();
    void RenderObjects();
    void RenderEffects();
    void PushStandardPosition();
    void PushRightPosition();
    void PushLeftPosition();
    void UpdateMatrix();
    void RenderGeometry();
    void RenderFullScreen(bool picking);
    void RenderFPS();
    void RenderUserData();
    void RenderTransition(float r, float g, float b, float a, float step);
    void SetDrawMode(bool triangles);
    void SetFPS(int fps);
    void ShowGeometry(int mode);
    void Clear();

    // Camera and input.
    void SetPosition(float x, float y, float z);
    void SetPosition(const cVertex& p);
    void SetPosition(float x, float y, float z, float ax, float ay, float az);
    void SetPosition(const cVertex& p, const cVertex& a);
    void SetRotation(float ax, float ay, float az);
    void SpinCamera(float da, float de);
    void SetSpinCamera(float a, float e);
    void SetScale(float x, float y, float z);
    void SetUserSpeed(float move, float turn);
    void SetObjMode(int mode);
    void ShowFPS(bool on);
    void SetCollision(bool on);
    void SetFeedback(bool on);
    void KeyDrive(int key);
    void MouseDrive();
    void WheelDrive(float delta);

    // OpenGL set-up, projection and fog.
    bool checkGLExtension(const char* name);
    int InitExtensions();
    int StartOpenGL();
    void SetClipFOVAngle(float nearDistance, float farDistance, float fov);
    void SetFOVAngle(float fov);
    void SetClip(float nearDistance, float farDistance);
    void Resize(int width, int height, float aspect);
    int UpdateFog();
    void SetFogRange(float start, float end);
    void SetColor(float r, float g, float b, float a);
    void SetBackColor(float r, float g, float b);
    void SetFogColor(float r, float g, float b);
    void SetFog(float start, float end, float r, float g, float b);
    void SetVSync(int on);

    // Texture table. GL enums are passed as unsigned int (GLenum) so that this header needs no GL.
    // A handle addresses a texture only when it lies in 0..254 and its entry is in use.
    bool ValidTexture(int handle) const;
    // Takes a tex_filter; values outside 0..6 store tf_mipmap with both filter flags off.
    void SetTexFilter(int mode);
    void MakeTexture(uint8_t* pixels, int components, unsigned int format, int& width, int& height,
                     unsigned int target);
    int LoadTexture(const char* name, unsigned int wrap, bool absolute = false);
    // path (of pathSize bytes) is rewritten to the file found: as given, then with ".jpg", then ".png".
    uint8_t* DecodeImage(char* path, int pathSize, int* width, int* height, int* channels);
    int Buffer2Texture(uint8_t* pixels, int width, int height, unsigned int wrap, int channels);
    int LoadTextureFromMemory(uint8_t* pixels, int width, int height, int channels, unsigned int wrap);
    int Buffer2NormalMap(uint8_t* heights, int width, int height, unsigned int wrap, int channels);
    bool BuildOffscreenTexture(int& slot, bool cube);
    int SetCubemap(const char* name, bool global);
    int LoadSkybox(const char* baseName);
    int LoadBumpmap(const char* name);
    int CheckTexture(const char* name) const;
    int GetFreeTexSlot() const;
    void SwapTex(int a, int b);
    void FreeTexture(int handle);
    void FreeTextures();
    bool InitTextures();
    // PNG of the viewport read from GL_FRONT; 0 when it could not be written.
    int SaveScreen();
    // The same from another colour buffer (GL_BACK before a swap where the front reads black).
    int SaveScreen(unsigned int readBuffer);
    bool IsVideoCapable() const;

    // Shader programs.
    int LoadShader(const char* name);
    void ShaderOn(bool vertex, int program, float p0, float p1, float p2, float p3);
    void ShaderOff(bool vertex);
    void SetShaderParam(bool vertex, int program, unsigned ignored, float p0, float p1, float p2, float p3);
    void DeleteShader(int program);
    int GLSLLoadShader(const char* name);
    void GLSLShaderOn(int program, bool on);
    void GLSLShaderDelete(int program);
    // type is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER; a file that cannot be read ends the process.
    unsigned LoadShaderHandle(const char* path, unsigned type);
    // Needs the extension probe's programsEnabled: call it once the context is set up.
    void InitBaseVP();
    void DeleteBaseVP();
    int LoadNormalShader();
    int LoadSpecularShader();
    int LoadBumpShader();

    // Bitmap font.
    void LoadFont(const char* name);
    void DeleteFontMetric();
    void DrawChars(float x, float y, float z, float scaleX, float scaleY, const char* text, float r, float g, float b,
                   float a);
    void Draw2DChars(float x, float y, float z, float scale, const char* text, float r, float g, float b, float a);
    void Draw3DChars(float x, float y, float z, float scale, const char* text, float r, float g, float b, float a);
    void DrawChars(float x, float y, const char* text, const cColor& color);
    void DrawChars(cVertex position, const char* text, const cColor& color);

    // Culling, detection and collision.
    // Rebuilds frustumPlanes from the current GL projection and modelview matrices.
    void StoreFOV();
    bool FOV_PointTest(const cVertex& p);
    bool FOV_TriangleTest(const cVertex& a, const cVertex& b, const cVertex& c);
    // Slot of the first active, visible object whose box holds the point under the view centre, or -1.
    int Detect();
    // Puts back the blocked coordinates of the stored camera position `current`; 1 on contact.
    int CollisionTest(int skip, cVertex& current, const cVertex& previous);

    // Ray tests and picking.
    // 1 when the segment passes through none of the box's six faces, 0 when it passes through one.
    int RayTest(cBox box, cVertex start, cVertex end);
    // 1 when the segment from the eye to the point crosses no box of the active, visible objects and their
    // visible sub-objects; object obj's own box and sub-object sub of every object are left out.
    int RayToCam(int obj, int sub, cVertex point);
    // The same over the visible sub-objects' boxes only, leaving nothing out.
    int RayToCam(cVertex point);
    // 1 when the world point is not behind the depth stored at its pixel; 0 when it is, or when it projects
    // outside the viewport or the depth range.
    int RayToPixel(cVertex point);
    // Draws the objects in their pick colours, reads the pixel at window (x, y) (origin lower left) and returns
    // the last slot whose pick red matches a non-zero red, or -1; also kept in pickedObject. Draws with the
    // current projection and viewport; fog, lighting and multisampling are off for the pass and restored.
    int PickObject(int x, int y);

    // Physics world.
    void PhysicStart(float gx, float gy, float gz);
    void PhysicIdle();
    void PhysicSetGravity(float gx, float gy, float gz);
    void PhysicStop();

    // Fields, in declaration order; other components read and write them directly.
    btDiscreteDynamicsWorld* dynamicsWorld;
    btDefaultCollisionConfiguration* collisionConfig;
    btCollisionDispatcher* dispatcher;
    btBroadphaseInterface* broadphase;
    btSequentialImpulseConstraintSolver* solver;
    int32_t lastKeyCode;
    ScenePoint mousePrev;
    ScenePoint mouseCur;
    int16_t viewHeight;
    int16_t viewWidth;
    int32_t wantedFps;
    int64_t frameDelay;
    int32_t measuredFps;
    int32_t frameCounter;
    int32_t overlayCount;
    int32_t fullScreenView;
    int16_t textureSizeLimit;
    float moveSpeed;
    float turnSpeed;
    float stereoEye;
    float stereoLen;
    int32_t texFilter;
    bool stereoEnabled;
    bool anisotropicEnabled;
    int32_t anisotropyLevel;
    bool trilinearEnabled;
    bool vsyncEnabled;
    bool multisampleEnabled;
    bool envMapsEnabled;
    bool shadowsEnabled;
    bool fogEnabled;
    bool programsEnabled;
    bool bumpEnabled;
    bool dot3Enabled;
    bool compressionEnabled;
    bool flareOcclusionEnabled;
    bool reflectionPass;
    float alphaThreshold;
    bool showFps;
    int32_t geometryMode;
    bool lightmapsEnabled;
    int32_t collisionEnabled;
    int32_t inputEnabled;
    bool orthoProjection;
    int32_t objectMode;
    int32_t keyBackward;
    int32_t keyForward;
    int32_t keyTurnLeft;
    int32_t keyTurnRight;
    int32_t keyScreenshot;
    int32_t keyStereo;
    int32_t keyEyeMinus;
    int32_t keyEyePlus;
    int32_t keyLenMinus;
    int32_t keyLenPlus;
    int32_t keyObjectMode;
    int32_t keyDrawMode;
    int32_t keyGeometry;
    int32_t keyShowFps;
    cObj* objSlots[MAX_SLOTS];
    cShadow* shadowSlots[MAX_SLOTS];
    cFlare* flareSlots[MAX_SLOTS];
    cCSG* csgSlots[MAX_SLOTS];
    cLight* lightSlots[MAX_LIGHTS];
    cWater* waterSlots[MAX_SLOTS];
    cFluide* fluidSlots[MAX_SLOTS];
    cTexGfx* texGfxSlots[MAX_SLOTS];
    cParticle* particleSlots[MAX_SLOTS];
    cSkybox* skyboxSlot;
    cBlur* blurSlot;
    cGlow* glowSlot;
    cBloom* bloomSlot;
    cParser* scriptSlot;
    cRad* radSlot;
    cShadowMap* shadowMapSlot;
    cLightScatter* lightScatterSlot;
    cDeform* deformSlots[MAX_SLOTS];
    cKeyFramer* keyFramerSlots[MAX_SLOTS];
    float fovAngle;
    cVertex cameraPos;
    cVertex cameraRot;
    float spinElevation;
    float spinAzimuth;
    float spinDistance;
    cVertex sceneScale;
    char dataFolder[SCENE_PATH_SIZE];
    char appFolder[SCENE_PATH_SIZE];
    char bundleFolder[SCENE_PATH_SIZE];
    int32_t specularProgram;
    int32_t normalMapProgram;
    int32_t bumpProgram;
    int64_t frameTime;
    int64_t lastFpsTime;
    int64_t lastFrameTime;
    int32_t drawMode;
    float fogStart;
    float fogEnd;
    cColor clearColor;
    float farClip;
    float nearClip;
    int32_t viewportRect[4];
    bool renderRunning;
    int32_t pickedObject;
    TexSlot texSlots[MAX_TEXTURES];
    bool matrixDirty;
    float modelviewMatrix[16];
    float frustumPlanes[6][4];
    int32_t triangleCount;
    int32_t objCount;
    int32_t shadowCount;
    int32_t csgCount;
    int32_t lightCount;
    int32_t flareCount;
    int32_t waterCount;
    int32_t fluidCount;
    int32_t texGfxCount;
    int32_t particleCount;
    int32_t deformCount;
    int32_t keyFramerCount;
    GLContext* glContext;
    void* hostWindow;
    int32_t fontSlot;
    FontGlyph* fontGlyphs;
    FontKerningPair* fontKerning;
    int32_t glyphCount;
    int32_t kerningCount;
    int32_t globalEnvCube;
    cColor transitionColor;
    int64_t transitionLastStep;
    float transitionStep;
    bool transitionActive;

private:
    // The screenshot key's captures, taken from the finished frame before its swap: some window
    // systems read the front buffer back black once it has been shown. Each press writes its own file.
    int32_t screenshotsPending;
    bool freeImageStarted;
    // The context's renderer stalls on anisotropic filtering: textures are made with a maximum anisotropy
    // of 1 while the filter fields keep their values.
    bool anisotropyCapped;
    // The script host whose drain is running: destroying it from one of its own commands waits for the drain.
    cParser* drainingScript;

    void MakeCurrent();
    void CheckRenderer();
    void DestroyScript();
    int SceneObjectCount() const;
    void RenderOverlayObjects(bool picking);
    // The objects pass between its opaque and transparent objects: shadow volumes, then the CSG operations.
    void RenderStencilPasses();
    void DrainScript();
    // One frame of a key framer, applied to its object or the camera.
    void DriveKeyFramer(cKeyFramer& framer);
    void LoadViewTransform(float eyeOffset, float eyeAngle);
    void PushEyePosition(int viewportX, float eyeOffset, float eyeAngle);
    void CaptureView();
    void LoadPerspective(double aspect);
    void PlaceOnOrbit(float distance);
    void StepCamera(float step);
    void CycleObjectMode();
    void TurnObject(cObj& obj, float aboutX, float aboutY);
    void ApplyFog();
};
