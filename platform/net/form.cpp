#include "platform/net/form.h"

#include <utility>

namespace engine {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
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
