#pragma once
// The factory of every control kind a form document may name: the seven controls of the
// library (Table, ControlBar and the five columns) and the plain widgets (CommandButton,
// Label, TextBox, CheckBox).
#include "quorvex/host/ControlFactory.h"

namespace qvkm {

ControlFactory makeControlFactory();

} // namespace qvkm
