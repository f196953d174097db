#pragma once
// For tests that draw in a real window: CTest runs them under Xvfb, where Mesa's llvmpipe renders.

#include <QGuiApplication>
#include <dlfcn.h>

namespace testing_support {

// Whether windows are really drawn with OpenGL here (not on the offscreen or minimal platform).
inline bool hasRealWindows() {
    return QGuiApplication::platformName() != u"offscreen" && QGuiApplication::platformName() != u"minimal";
}

// Mesa's GLX and software rasteriser keep allocations until they are unloaded at exit, where the
// leak checker can no longer name them (and so cannot apply their suppressions). Keeping them
// loaded lets it.
inline void keepMesaLoaded() {
    for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_LAZY | RTLD_NODELETE); // never closed, on purpose
}

} // namespace testing_support
