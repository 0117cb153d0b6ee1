// The application's OpenGL view: owns the scene, runs the display sequence and the render timer, forwards input.
#pragma once

class cScene;
class SdlWindow;

// The one scene; null until the view's first display.
extern cScene* scene;
// Size of the first display's rectangle.
extern int storedX;
extern int storedY;

class GLView {
public:
    // The window supplies the view's OpenGL context; a window that failed to open gives a scene without one.
    // The bundle path names the application bundle whose Contents/Resources/ is the data folder.
    GLView(SdlWindow& window, const char* bundlePath);
    ~GLView();
    GLView(const GLView&) = delete;
    GLView& operator=(const GLView&) = delete;

    // A display of the view's rectangle: the first creates the scene, every later one sizes and starts it.
    void DrawRect(int width, int height);
    // One tick of the repeating render timer.
    void RenderTimer();

    // Input in the scene's terms: Mac virtual key codes, points in view coordinates with y upwards.
    void KeyDown(int keyCode);
    void MouseDown(int x, int y);
    void MouseDragged(int x, int y);
    void MouseUp();
    void ScrollWheel(float deltaY);

    // The demo scene the start-up display builds, by name ("cubes", the default, "scattering",
    // "shadowmap", "clock"); false for any other name, which keeps the choice.
    bool SelectScene(const char* name);
    static bool IsScene(const char* name);
    // The names SelectScene takes, comma-separated, for messages.
    static const char* SceneNames();

    // Demo scenes.
    void Test_Bullet();
    void Test_Scattering();
    void Test_Shadowmap();
    void Test_Clock();

private:
    void InitOpenGL();
    void ApplyStartupSettings();
    void EnterFullScreen();

    SdlWindow& window;
    char bundle[255];
    void (GLView::*builder)() = &GLView::Test_Bullet;
    bool dragging = false;
};
