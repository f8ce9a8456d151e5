#pragma once
// Form: the fields of a form post, in the order they were added; a name may repeat.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Form {
 public:
  struct Field {
    std::string name;
    std::string value;
    friend bool operator==(const Field&, const Field&) = default;
  };

  Form& Add(std::string name, std::string value);

  [[nodiscard]] const std::vector<Field>& fields() const { return fields_; }
  [[nodiscard]] bool empty() const { return fields_.empty(); }
  [[nodiscard]] std::size_t size() const { return fields_.size(); }
  // The value of the first field of that name, or null.
  [[nodiscard]] const std::string* Find(std::string_view name) const;

  // application/x-www-form-urlencoded: name=value pairs joined by '&', both sides encoded.
  [[nodiscard]] std::string UrlEncoded() const;

 private:
  std::vector<Field> fields_;
};

// One name or value of a form body: letters, digits and - . _ ~ stay, a space becomes '+', every
// other byte (reserved characters, controls, each byte of a UTF-8 sequence) becomes %XX.
[[nodiscard]] std::string FormEncode(std::string_view text);

}  // namespace engine
