#include "platform/net/form.h"

#include <cstring>
#include <utility>

namespace engine {
namespace {

// What each byte becomes: itself (unreserved), '+' (a space) or %XX, with its width. Made once.
struct Encodings {
  unsigned char width[256];
  char code[256][4];
  constexpr Encodings() : width{}, code{} {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
      const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '.' || c == '_' || c == '~';
      if (unreserved || c == ' ') {
        width[c] = 1;
        code[c][0] = c == ' ' ? '+' : static_cast<char>(c);
      } else {
        width[c] = 3;
        code[c][0] = '%';
        code[c][1] = kHex[c >> 4];
        code[c][2] = kHex[c & 0x0F];
      }
    }
  }
};
constexpr Encodings kEncodings;

// Sessions and progress posts carry fields of hundreds of kilobytes: the output is sized once and
// each byte written as one fixed 4-byte store, of which its width counts.
void AppendEncoded(std::string& out, std::string_view text) {
  std::size_t size = 0;
  for (const char ch : text) size += kEncodings.width[static_cast<unsigned char>(ch)];
  const std::size_t start = out.size();
  // Room for the last store's spare bytes, cut off again below.
  out.resize(start + size + 4);
  char* p = out.data() + start;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    std::memcpy(p, kEncodings.code[c], 4);
    p += kEncodings.width[c];
  }
  out.resize(start + size);
}

}  // namespace

Form& Form::Add(std::string name, std::string value) {
  fields_.push_back(Field{std::move(name), std::move(value)});
  return *this;
}

const std::string* Form::Find(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f.value;
  return nullptr;
}

std::string Form::UrlEncoded() const {
  std::string out;
  for (const Field& f : fields_) {
    if (!out.empty()) out.push_back('&');
    AppendEncoded(out, f.name);
    out.push_back('=');
    AppendEncoded(out, f.value);
  }
  return out;
}

std::string FormEncode(std::string_view text) {
  std::string out;
  AppendEncoded(out, text);
  return out;
}

}  // namespace engine
