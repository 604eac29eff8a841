// A file of the viewer as the include check sees it: its own headers and the seam pass,
// the platform's insides and the host do not.
#include "core/picture.h"
#include "formats/picture_reader.h"
#include "host/options.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/raster.h"
#include "runtime/streams.h"
#include "video/display_state.h"
