#pragma once
// The icon font's package installs the font three times under one family name: TrueType and the
// two compressed web forms. Fontconfig may resolve the family to a web copy, which FreeType then
// decompresses on every load of the face (on the UI thread and again on the render thread while
// the first frame is made). Before the first font is looked up, this makes the process's font
// configuration leave those copies out, so the icons come from the TrueType file. Where the
// platform has no fontconfig it does nothing.

namespace quenna {

void preferTrueTypeIconFont();

} // namespace quenna
