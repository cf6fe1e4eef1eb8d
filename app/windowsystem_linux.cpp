#include "windowsystem.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace
{
const char* const Variable = "QT_XCB_GL_INTEGRATION";
}

UnusedOpenGL::UnusedOpenGL()
{
    if (!qEnvironmentVariableIsSet(Variable))
        ours = qputenv(Variable, "none");
}

void UnusedOpenGL::platformStarted()
{
    if (!ours)
        return;
    // The platform reads the variable when OpenGL is first asked about: now,
    // rather than at its first window.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(Variable);
    ours = false;
}
