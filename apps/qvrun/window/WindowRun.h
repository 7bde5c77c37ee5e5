#pragma once
// qvrun's window mode, built on the Qt view:
//   qvrun FORM.json                   the form in a window on the Qt host; it runs until the
//                                     window is closed or the form unloaded (its Close button)
//   qvrun --screenshot PNG [--script FILE] FORM.json
//                                     the form started (and the script run) on the headless
//                                     host, then its window rendered to PNG; no display needed
//                                     (Qt's offscreen platform is used when there is none)
// Exit status as qvrun's; 2 also when a window is asked for and there is no display, or the
// picture cannot be written.
#include "qvrun/Qvrun.h"

namespace qvkm::qvrun {

int runWindow(const WindowRequest& request, std::ostream& out, std::ostream& err);

// Whether a display is there to open windows on ($DISPLAY or $WAYLAND_DISPLAY, or a Qt platform
// chosen explicitly).
bool displayAvailable();

} // namespace qvkm::qvrun
