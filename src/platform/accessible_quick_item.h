#pragma once
// Qt Quick 6.4 tells screen readers that every item is enabled: its accessible interface never
// sets the disabled state. AccessibleQuickItem is Qt Quick's own interface with that state added
// from the item's effective enabled flag, and with a state-change event whenever the flag
// changes, so that a screen reader that has read the item already hears the change; a slider's
// range is read from the control's own "from" and "to".

namespace quenna {

// Makes every accessible Qt Quick item's interface an AccessibleQuickItem. Call once the
// application object exists and before the first view is made; later calls do nothing.
void installAccessibleQuickItems();

} // namespace quenna
