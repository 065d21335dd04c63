/*
 * Checks bytes for strict UTF-8 and converts text that fails the check from Latin-1.
 */
#include "platform/TextEncoding.h"

#include <cstdint>

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int continuation = 0;
    uint32_t code = 0;
    // The lowest code point that needs this sequence length; a smaller result is an overlong form,
    // such as C0 80 for 0.
    uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      continuation = 1, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      continuation = 2, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      continuation = 3, code = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    // The rest, lead byte included, must be longer than the continuation count, so the loop below
    // stays inside the text.
    if (bytes.size() - i <= static_cast<size_t>(continuation)) return false;
    for (int k = 1; k <= continuation; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += 1 + continuation;
  }
  return true;
}

std::string TextAsUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Latin-1 byte values equal their code points, and 0x80 to 0xFF take two bytes in UTF-8:
      // 0xFC becomes C3 BC.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}
