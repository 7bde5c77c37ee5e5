#pragma once
// The one header an application includes: the application API (forms from documents or
// code, in a window or headless) with every control kind, and the library's version.
#include "quorvex/Version.h"
#include "quorvex/qt/Quorvex.h"
