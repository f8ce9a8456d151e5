/*
 * Turns compiler type names into readable ones, falling back to the raw name when demangling
 * fails.
 */
#pragma once
// The readable, namespace-qualified name of a type ("TovanGM::TovGmControllerBase").

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace engine {

inline std::string Demangle(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

template <class T>
std::string TypeName() {
  return Demangle(typeid(T).name());
}

}  // namespace engine
