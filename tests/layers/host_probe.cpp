// A file of the host as the include check sees it: its own headers, the emulated PC and
// the viewer's entry pass, the viewer's insides do not.
#include "core/entry.h"
#include "core/startup.h"
#include "host/options.h"
#include "platform/boot.h"
#include "platform/machine.h"
#include "video/adapter_detect.h"
