/*
 * Builds the operating system and model texts afresh on each call, from uname and from files whose
 * paths the installed backend gives, but caches the device id under a mutex. The id is a keyed
 * hash of the machine id or, failing that, a random id kept in a file in the app's data folder.
 * Missing files are read as empty text, which selects the fallbacks. ForgetDeviceId clears the
 * cache, so the next request reads the facts again.
 */
#include "platform/device/system_info.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/core/log.h"
#include "platform/device/application.h"
#include "platform/device/backend_install.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIdBytes = 8;
// Two hex digits for each byte: 8 bytes give the 16 digits ParseStoredId asks for.
constexpr std::size_t kIdDigits = 2 * kIdBytes;

struct SystemInfoState {
  std::mutex mutex;
  std::optional<std::string> deviceId;
};

SystemInfoState& State() {
  static SystemInfoState state;
  return state;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // Copying an empty file sets the fail bit on text, not on in, so an empty file gives an empty
  // string, while one that cannot be opened gives nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// The result points into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The file's text is a temporary, so the trimmed view is copied into a string before the statement
// ends. A missing file and a blank one both give an empty string.
std::string ReadTrimmed(const fs::path& path) { return std::string(Trim(ReadFile(path).value_or(""))); }

// An os-release value: shell-style, so it may be bare or in single or double quotes, and double
// quotes allow backslash escapes.
std::string UnquoteOsReleaseValue(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
  const char quote = value.front();
  std::string result;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == quote) break;
    // Within double quotes a backslash is dropped and the next character kept as it is, even a
    // quote. Within single quotes the backslash is ordinary text. If the closing quote is missing,
    // the rest of the value is taken.
    if (quote == '"' && c == '\\' && i + 1 < value.size()) {
      result += value[++i];
    } else {
      result += c;
    }
  }
  return result;
}

std::string PrettyName(std::string_view osRelease) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  while (!osRelease.empty()) {
    const std::size_t end = osRelease.find('\n');
    // On a last line without a newline, end is npos: substr takes all that is left, and the next
    // statement then empties the view, which ends the loop.
    const std::string_view line = Trim(osRelease.substr(0, end));
    osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
    // The first matching line decides, even if its value is empty. substr stops at the end of a
    // line shorter than the key, so short lines just fail to match.
    if (line.substr(0, kKey.size()) == kKey) {
      return std::string(Trim(UnquoteOsReleaseValue(line.substr(kKey.size()))));
    }
  }
  return {};
}

struct Uname {
  std::string sysname, release, machine;
};

Uname ReadUname() {
  utsname u{};
  if (::uname(&u) != 0) return {"unknown", "", "unknown"};
  return {u.sysname, u.release, u.machine};
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-blind, since firmware often writes the vendor in capitals and the product in title case.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(word[i])) return false;
  }
  // The match must end at a space or at the end of the text: "Foo" matches "Foo Book" but not
  // "Foobar".
  return text.size() == word.size() || text[word.size()] == ' ';
}

std::string ToHex(const unsigned char* bytes, std::size_t count) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // The high four bits come first, so the byte 0x3F gives "3f".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

// The stored id, lowercased, if the text is one; otherwise nullopt.
std::optional<std::string> ParseStoredId(std::string_view text) {
  text = Trim(text);
  // Trimming has removed the newline WriteIdFile adds, so exactly the digits must remain; a cut or
  // longer text is refused.
  if (text.size() != kIdDigits) return std::nullopt;
  std::string id;
  for (char c : text) {
    c = AsciiLower(c);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    id += c;
  }
  return id;
}

std::optional<std::string> HashedMachineId(const std::string& machineId, const std::string& key) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(machineId.data()), machineId.size(), digest.data(),
           &length) == nullptr ||
      length < kIdBytes) {
    return std::nullopt;
  }
  // SHA-256 yields 32 bytes, of which the first 8 become the 16 digits. Changing this cut, or the
  // key, changes the id of every device that has a machine id.
  return ToHex(digest.data(), kIdBytes);
}

std::string RandomId() {
  std::array<unsigned char, kIdBytes> bytes{};
  // RAND_bytes returns 1 on success. Otherwise each byte is the low eight bits of one
  // random_device draw.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  return ToHex(bytes.data(), bytes.size());
}

// Through a temporary file and a rename, so a crash mid-write never leaves a half-written id.
bool WriteIdFile(const fs::path& path, const std::string& id) {
  std::error_code error;
  // A failure here is not checked on its own: without the folder, opening the temporary file fails
  // below.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  // The temporary file sits beside the target, because a rename cannot move a file across file
  // systems.
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << id << '\n';
    // Closed before the check, since buffered bytes may be written only now and a failure to write
    // them shows up here.
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

std::string StoredRandomId() {
  const std::string& folder = Application::persistentDataPath();
  const fs::path path = folder.empty() ? fs::path("device_id") : fs::path(folder) / "device_id";
  // A file that cannot be read, as on a first run, leads to a new id without a warning. One that
  // holds something else is warned about and replaced.
  if (const std::optional<std::string> text = ReadFile(path)) {
    if (std::optional<std::string> id = ParseStoredId(*text)) return *std::move(id);
    Log::Warning("SystemInfo: " + path.string() + " does not hold a device id; a new one replaces it");
  }
  std::string id = RandomId();
  if (!WriteIdFile(path, id)) {
    Log::Warning("SystemInfo: can't write " + path.string() + "; the device id lasts for this process only");
  }
  return id;
}

}  // namespace

std::string SystemInfo::operatingSystem() {
  const Uname u = ReadUname();
  const std::string kernel = u.sysname + " " + u.release + " " + u.machine;
  const std::string pretty = PrettyName(ReadFile(BackendInstall::Device().osReleasePath).value_or(""));
  return pretty.empty() ? kernel : pretty + " (" + kernel + ")";
}

std::string SystemInfo::deviceModel() {
  const fs::path folder = BackendInstall::Device().dmiFolder;
  const std::string vendor = ReadTrimmed(folder / "sys_vendor");
  const std::string product = ReadTrimmed(folder / "product_name");
  if (vendor.empty() && product.empty()) return "Desktop (" + ReadUname().machine + ")";
  // Vendor "FOO" with product "Foo Book" gives "Foo Book". An empty product does not match a
  // vendor that is set, so it falls through to the next line.
  if (vendor.empty() || StartsWithWord(product, vendor)) return product;
  if (product.empty()) return vendor;
  return vendor + " " + product;
}

std::string SystemInfo::deviceUniqueIdentifier() {
  SystemInfoState& state = State();
  // Held throughout, so two threads asking at once cannot make two different random ids.
  std::lock_guard lock(state.mutex);
  if (state.deviceId) return *state.deviceId;
  // Trimmed so that the same machine id with or without its final newline gives the same id.
  const std::string machineId = ReadTrimmed(BackendInstall::Device().machineIdPath);
  std::optional<std::string> hashed;
  if (!machineId.empty()) hashed = HashedMachineId(machineId, Application::identifier());
  // Both a missing machine id and a failed hash end up at the stored random id.
  std::string id = hashed ? std::move(*hashed) : StoredRandomId();
  state.deviceId = id;
  return id;
}

// The device_id file stays, so an id stored there is read back on the next request if the data
// folder is the same and there is still no machine id.
void SystemInfo::ForgetDeviceId() {
  SystemInfoState& state = State();
  std::lock_guard lock(state.mutex);
  state.deviceId.reset();
}

}  // namespace engine
