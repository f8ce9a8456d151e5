#include "platform/net/form.h"

#include <utility>

namespace engine {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Bytes each byte becomes: 1 kept as it is (or a space as '+'), 3 as %XX. Made once.
struct EncodedWidths {
  unsigned char width[256];
  constexpr EncodedWidths() : width{} {
    for (int c = 0; c < 256; ++c) {
      const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '.' || c == '_' || c == '~';
      width[c] = unreserved || c == ' ' ? 1 : 3;
    }
  }
};
constexpr EncodedWidths kWidths;

// Sessions and progress posts carry fields of hundreds of kilobytes: the output is sized once and
// written through a pointer rather than grown a byte at a time.
void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t size = 0;
  for (const char ch : text) size += kWidths.width[static_cast<unsigned char>(ch)];
  const std::size_t start = out.size();
  out.resize(start + size);
  char* p = out.data() + start;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      *p++ = ch;
    } else if (c == ' ') {
      *p++ = '+';
    } else {
      *p++ = '%';
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 0x0F];
    }
  }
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
