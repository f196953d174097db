#include "platform/icon_font.h"

#ifdef QUENNA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace quenna {

void preferTrueTypeIconFont() {
#ifdef QUENNA_HAVE_FONTCONFIG
    static constexpr char kRejectWebCopies[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*/material-design-icons-iconfont/*.woff</glob>
      <glob>*/material-design-icons-iconfont/*.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";
    // The system's configuration plus the rule; its font set comes from fontconfig's caches.
    FcConfig* config = FcInitLoadConfig();
    if (!config)
        return;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRejectWebCopies), FcFalse) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config); // takes its own reference
    FcConfigDestroy(config);
#endif
}

} // namespace quenna
