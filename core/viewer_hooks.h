#pragma once
// What the host may learn of the pictures as the viewer goes through its list. Nothing
// is set in a plain run; the viewer then behaves as it always has.

#include <functional>

namespace taviq {

struct ViewerHooks {
  // A picture is on the screen, drawn with its colours, before its first key is read.
  // `dos_name` is the file as the viewer opened it.
  std::function<void(const char* dos_name)> picture_shown;
  // A picture the viewer cannot show, with the reason ("Not a valid picture file").
  // True: the run goes on with the next picture instead of ending with the message.
  std::function<bool(const char* name, const char* reason)> picture_refused;
};

extern ViewerHooks viewer_hooks;

}  // namespace taviq
