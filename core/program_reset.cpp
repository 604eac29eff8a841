/*
 * Calls the reset routine of one module after another, so that a new run starts from initial
 * values.
 */
#include "core/program_reset.h"

#include "core/arguments.h"
#include "core/main_program.h"
#include "core/picker.h"
#include "core/picture.h"
#include "core/startup.h"
#include "formats/picture_reader.h"
#include "render/console.h"
#include "render/picture_draw.h"
#include "render/raster.h"
#include "runtime/data_segment.h"
#include "runtime/far_blocks.h"
#include "runtime/keyboard.h"
#include "runtime/near_heap.h"
#include "runtime/streams.h"
#include "video/adapter_detect.h"
#include "video/contrast.h"
#include "video/display_state.h"
#include "video/mode_choice.h"
#include "video/palette.h"

namespace taviq {

void reset_program_state() {
  reset_data_segment();
  // No heap start is given here: program_start resets the near heap again with the end of the
  // zeroed data once it knows that address.
  reset_near_heap();
  reset_far_blocks();
  reset_streams();
  reset_keyboard();
  // Sets initial_mode back to 0, which makes restore_video_state leave the screen alone.
  reset_startup_state();
  reset_display_state();
  reset_adapter_flags();
  reset_picture_state();
  reset_load_result();
  reset_mode_choice();
  reset_contrast();
  reset_main_program();
  reset_palettes();
  reset_raster();
  reset_picture_draw();
  reset_console();
  reset_argument_state();
  reset_picker_state();
}

}  // namespace taviq
