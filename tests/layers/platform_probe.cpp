// A file of the emulated PC as the include check sees it: its own headers pass, the
// viewer's does not.
#include "core/picture.h"
#include "platform/machine.h"
#include "platform/pc.h"
