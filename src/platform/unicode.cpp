/*
 * Maps, normalises and classifies Unicode text through ICU. Folding, lower-casing and repair share
 * mapRunes, which decodes one code point, changes it and appends it again as UTF-8. NFC and NFD
 * differ only in the ICU instance they hand to normalize, which repairs invalid input first; the
 * category tests look up a single code point.
 */
#include "platform/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "platform/path.h"

namespace dornic::platform {
namespace {

// Maps every code point of text through f; ASCII bytes go through f too, so
// only the decoding of multi-byte sequences is saved for them.
template <class F>
std::string mapRunes(std::string_view text, F f) {
  std::string out;
  // Only a first guess: a mapping may change the byte length, as U+023A (two bytes) lowers to
  // U+2C65 (three).
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(f(b));
      ++i;
      continue;
    }
    Rune r = DecodeRune(text.substr(i));
    AppendRune(out, f(r.value));
    i += r.size;
  }
  return out;
}

// Invalid UTF-8 with each bad byte replaced by U+FFFD, as DecodeRune reads
// it; ICU would otherwise replace whole ill-formed sequences.
std::string sanitized(std::string_view text) {
  return mapRunes(text, [](char32_t r) { return r; });
}

std::string normalize(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text) {
  std::string valid;
  if (!ValidUTF8(text)) {
    valid = sanitized(text);
    // text now views valid, which is declared outside the block so that it outlives this view.
    text = valid;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = instance(status);
  if (U_FAILURE(status)) return std::string(text);
  const int32_t size = static_cast<int32_t>(text.size());
  if (n->isNormalizedUTF8({text.data(), size}, status) && U_SUCCESS(status)) return std::string(text);
  // A failed check says nothing about the text, so its status is cleared; ICU functions do nothing
  // when handed a failure status.
  status = U_ZERO_ERROR;
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  n->normalizeUTF8(0, {text.data(), size}, sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

bool inCategories(char32_t r, uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & mask) != 0;
}

}  // namespace

std::string SimpleFold(std::string_view text) {
  return mapRunes(text, [](char32_t r) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(r), U_FOLD_CASE_DEFAULT));
  });
}

std::string SimpleLower(std::string_view text) {
  return mapRunes(text, [](char32_t r) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))); });
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
      return true;
  }
  // The cases above already name each member of category Z below U+0100, so the lookup is spared.
  if (r < 0x100) return false;
  return inCategories(r, U_GC_Z_MASK);
}

bool IsPrint(char32_t r) {
  // The ASCII space is a separator, which the mask below leaves out; U+00A0 is therefore not
  // printable.
  if (r == ' ') return true;
  if (r > 0x10FFFF) return false;
  return inCategories(r, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK);
}

bool IsLetter(char32_t r) { return r <= 0x10FFFF && inCategories(r, U_GC_L_MASK); }

bool IsUpper(char32_t r) { return r <= 0x10FFFF && inCategories(r, U_GC_LU_MASK); }

std::string NFC(std::string_view text) { return normalize(&icu::Normalizer2::getNFCInstance, text); }

std::string NFD(std::string_view text) { return normalize(&icu::Normalizer2::getNFDInstance, text); }

}  // namespace dornic::platform
