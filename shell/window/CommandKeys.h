// Every command of the main window by the keyboard: a key for each toolbar command, named in its hint
// and its menu item; the toolbar's buttons as Tab stops in their visual order, F10 to reach the
// toolbar, Escape to go back to the page.
#pragma once

namespace tellary {

class TMainForm;

// Once the toolbar is complete (the export, import and lookup parts included).
void GiveCommandsKeys(TMainForm& form);

} // namespace tellary
