// The one studio of the gallery tests. The OpenGL backend draws with the context
// current on the thread, so a second studio in the same process would take the
// first one's draws over; every test file asks here instead.
#pragma once

#include "studio.h"

namespace nivora::preview {

// Opened on first use and kept to the end of the run (null when OpenGL cannot start).
Studio* shared_studio();

}  // namespace nivora::preview
