#pragma once
// The plain widgets a form may hold as controls of their own: "CommandButton", "Label",
// "TextBox" and "CheckBox". Each is a PlainControl<W> whose widget events (Click, DblClick,
// Change, GotFocus, LostFocus, KeyDown, KeyPress, KeyUp) are raised to the form's handlers;
// KeyDown (KeyCode, Shift), KeyUp (KeyCode, Shift) and KeyPress (KeyAscii) pass their key by
// reference, so a handler that sets it to 0 consumes the key.
//
// Persisted properties (a value equal to its default is not stored): "Caption" (default "")
// of the button, the label and the check box; "Text" (default "") of the text box; "Value"
// (default 0) of the check box. A new control (InitProperties) takes its name as its caption
// or text, as a designer gives it.
#include "quorvex/host/Control.h"

#include <memory>
#include <string>

namespace qvkm {

// Whether the kind is one of the plain widgets above.
bool isPlainControlKind(const std::string& kind);
// A new plain control of that kind; nullptr for any other kind.
std::unique_ptr<Control> makePlainControl(const std::string& kind);
// The persisted properties of a plain kind; nullptr for any other kind.
const PropertySchema* plainControlSchema(const std::string& kind);

} // namespace qvkm
