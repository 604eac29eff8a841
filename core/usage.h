#pragma once
// The usage text, shown page by page on the screen of the start-up mode when an option
// is wrong or the picker finds nothing, and the console helpers it uses.

#include <cstdint>
#include <initializer_list>

namespace taviq {

constexpr int kUsageLineCount = 96;
// The texts in order; a null entry is a page break.
extern const char* const usage_lines[kUsageLineCount];

// Shows the usage text and ends the program with return code 1.
[[noreturn]] void show_usage();

// "Press RETURN to continue, ESC to exit" on the bottom line; 1 for ESC, 0 for RETURN.
int page_prompt();

// The texts one after another, centred in a field of `width` characters (an odd blank
// goes to the left); texts wider than the field are printed whole, without blanks.
void print_centred(uint16_t width, std::initializer_list<const char*> texts);

}  // namespace taviq
