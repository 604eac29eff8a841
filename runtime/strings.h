#pragma once
// Character, string and number routines. Texts are NUL-terminated; they may be host
// pointers into the data segment or anywhere else.

#include <cstdint>

namespace taviq {

// Key codes above 255 pass unchanged.
uint16_t to_lower(uint16_t ch);
uint16_t to_upper(uint16_t ch);

uint16_t string_length(const char* text);
char* string_copy(char* destination, const char* source);
char* string_append(char* destination, const char* source);
char* string_find_char(const char* text, int ch);  // ch 0 finds the NUL
char* string_find_last_char(const char* text, int ch);
int string_compare(const char* a, const char* b, uint16_t n);  // -1, 0 or 1
void memory_fill(void* destination, uint16_t count, uint8_t value);

// Decimal, or hexadecimal after "0x" or "X"; wraps in 16 bits.
int16_t parse_number(const char* text);
// a x b / d; 0 when the product or d is 0, or the quotient does not fit in 16 bits.
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d);
uint16_t high_product(uint16_t a, uint16_t b);

}  // namespace taviq
