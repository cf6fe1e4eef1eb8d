#pragma once

// The X11 platform loads the OpenGL driver to pick window visuals when it
// opens its first window. No window of this program draws with OpenGL, and
// the driver took longer to load than the whole main window, so it is left
// unloaded unless the user chose otherwise in QT_XCB_GL_INTEGRATION. Our
// setting leaves the environment again once the platform has read it:
// programs started from here must not inherit it.
class UnusedOpenGL
{
public:
    // Before the application object.
    UnusedOpenGL();
    // Once the application object exists.
    void platformStarted();

private:
    bool ours = false;
};
