/*
 * Works on bytes and 16-bit numbers independently of the locale, with results cut to 16 bits or
 * given as 0 where they do not fit. The string routines need a terminating NUL and room at the
 * destination, which none of them checks.
 */
#include "runtime/strings.h"

#include <cstring>

namespace taviq {

uint16_t to_lower(uint16_t ch) { return (ch >= 'A' && ch <= 'Z') ? uint16_t(ch + 0x20) : ch; }
uint16_t to_upper(uint16_t ch) { return (ch >= 'a' && ch <= 'z') ? uint16_t(ch - 0x20) : ch; }

uint16_t string_length(const char* text) { return uint16_t(std::strlen(text)); }

char* string_copy(char* destination, const char* source) {
  // memmove lets source and destination overlap; the added 1 carries the NUL.
  std::memmove(destination, source, std::strlen(source) + 1);
  return destination;
}

char* string_append(char* destination, const char* source) {
  string_copy(destination + std::strlen(destination), source);
  return destination;
}

char* string_find_char(const char* text, int ch) {
  return const_cast<char*>(std::strchr(text, ch));
}
char* string_find_last_char(const char* text, int ch) {
  return const_cast<char*>(std::strrchr(text, ch));
}

int string_compare(const char* a, const char* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    // Bytes compare as signed, so 0x80 and above sort before every ASCII character.
    auto x = static_cast<int8_t>(a[i]), y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

void memory_fill(void* destination, uint16_t count, uint8_t value) {
  std::memset(destination, value, count);
}

int16_t parse_number(const char* text) {
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  } else if (*text == '+') {
    ++text;
  }
  uint16_t value = 0;
  while (*text >= '0' && *text <= '9') value = uint16_t(value * 10 + (*text++ - '0'));
  // A small x counts only while the value is 0, a capital X after any digits: "0x1F" and "X1F"
  // both give 31.
  if ((value == 0 && *text == 'x') || *text == 'X') {
    ++text;
    for (;; ++text) {
      char c = *text;
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
      else break;
      value = uint16_t(value * 16 + digit);
    }
  }
  // 40000 comes back as -25536.
  return int16_t(negative ? uint16_t(-value) : value);
}

uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d) {
  uint32_t product = uint32_t(a) * b;
  // A zero divisor is caught before the division.
  if (product == 0 || d == 0) return 0;
  uint32_t quotient = product / d;
  return quotient > 0xFFFF ? 0 : uint16_t(quotient);
}

uint16_t high_product(uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }

}  // namespace taviq
