/*
 * Builds a small certificate authority on disk by running the openssl command step by step. The
 * constructor makes a temporary folder and Make() fills it: input files first, then the CA
 * certificate, the leaf certificates and the revocation lists. Later steps read files that earlier
 * ones wrote, so their order matters. The first failure is kept in error_, which turns the
 * remaining steps into no-ops, and the constructor reports it as a test failure. The destructor
 * removes the folder.
 */
#include "tests/support/test_ca.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

// Returns an empty string when no folder could be made. mkdtemp writes the final name over the X
// characters, so the pattern has to be a writable string.
std::string MakeTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "runner-ca-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : std::string();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the test makes a failed write count too, not just a failed open.
  return static_cast<bool>(out.flush());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For error text only: arguments are joined without quoting, so "/CN=Runner Test CA" reads as
// three words here although openssl receives it as one.
std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "openssl";
  for (const std::string& a : args) line += " " + a;
  return line;
}

// Runs `openssl args...` with no shell in between, its stdin empty and both output streams in
// `logPath`. Empty on success, otherwise why it failed.
std::string RunOpenssl(const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back("openssl");
  owned.insert(owned.end(), args.begin(), args.end());
  // argv points into the strings of `owned`, so that vector must not change or go away before the
  // spawn. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added, so stdout is already the log here. Sharing its descriptor
  // gives both streams one file offset, and neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly, so errno is not consulted here, unlike after
  // waitpid below.
  if (spawned != 0) {
    if (spawned == ENOENT) return "the openssl command is not on PATH (install the openssl package)";
    return "could not start openssl: " + std::string(std::strerror(spawned));
  }

  int status = 0;
  pid_t waited = 0;
  // A signal can interrupt the wait before the child ends; giving up then would leave the process
  // unreaped and its result unknown.
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return "waiting for openssl failed: " + std::string(std::strerror(errno));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};

  std::ostringstream why;
  why << CommandLine(args) << "\n  ";
  if (WIFEXITED(status))
    why << "exited with status " << WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    why << "ended by signal " << WTERMSIG(status);
  // The log is truncated by each command, so it must be read now and holds this command's output
  // alone.
  why << "; its output:\n" << ReadFile(logPath);
  return why.str();
}

std::string LeafExtensions(const std::string& subjectAltName) {
  return "basicConstraints = critical,CA:FALSE\n"
         "keyUsage = critical,digitalSignature,keyEncipherment\n"
         "extendedKeyUsage = serverAuth\n"
         "subjectKeyIdentifier = hash\n"
         "authorityKeyIdentifier = keyid\n"
         "subjectAltName = " +
         subjectAltName + "\n";
}

}  // namespace

TestCa::TestCa() : dir_(MakeTempDir()) {
  // ADD_FAILURE does not end the test, so the test itself has to check ok() before it uses the
  // paths.
  if (!Make()) ADD_FAILURE() << "TestCa: " << error_;
}

TestCa::~TestCa() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool TestCa::Make() {
  if (dir_.empty()) {
    error_ = "could not make a temporary folder: " + std::string(std::strerror(errno));
    return false;
  }
  const std::string d = dir_ + "/";
  const std::string config = d + "openssl.cnf";
  const std::string log = d + "openssl.log";
  caCert_ = d + "ca.crt";
  caKey_ = d + "ca.key";
  serverCert_ = d + "server.crt";
  serverKey_ = d + "server.key";
  otherHostCert_ = d + "other-host.crt";
  otherHostKey_ = d + "other-host.key";
  emptyCrl_ = d + "empty.crl";
  revokingCrl_ = d + "revoking.crl";

  // Everything openssl reads comes from here, so the machine's own configuration is never used.
  const std::string configText =
      "[ req ]\n"
      "distinguished_name = dn\n"
      "prompt = no\n"
      "[ dn ]\n"
      "CN = unused\n"
      "[ ca ]\n"
      "default_ca = test_ca\n"
      "[ test_ca ]\n"
      "database = " + d + "index.txt\n"
      "crlnumber = " + d + "crlnumber\n"
      "new_certs_dir = " + dir_ + "\n"
      "default_md = sha256\n"
      "default_crl_days = 30\n"
      "crl_extensions = crl_ext\n"
      "[ crl_ext ]\n"
      "authorityKeyIdentifier = keyid:always\n";
  // The database starts empty, meaning nothing is revoked. The CRL number starts at 01 and openssl
  // raises it with each list, so the empty list gets 01 and the revoking one 02.
  if (!WriteFile(config, configText) || !WriteFile(d + "index.txt", "") || !WriteFile(d + "crlnumber", "01\n") ||
      !WriteFile(d + "server.ext", LeafExtensions("DNS:localhost,IP:127.0.0.1")) ||
      !WriteFile(d + "other-host.ext", LeafExtensions("DNS:other.invalid"))) {
    error_ = "could not write the openssl input files in " + dir_;
    return false;
  }

  // Without -nodes openssl would ask for a passphrase to encrypt the key.
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto run = [&](std::string step, std::vector<std::string> args) {
    // Keeps the first error and skips what depends on the failed step.
    if (!error_.empty()) return;
    std::string why = RunOpenssl(args, log);
    if (!why.empty()) error_ = step + ": " + why;
  };
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };

  run("CA certificate",
      with({"req", "-x509", "-config", config, "-keyout", caKey_, "-out", caCert_, "-days", "30", "-sha256", "-subj",
            "/CN=Runner Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
            "keyUsage=critical,keyCertSign,cRLSign"},
           newKey));

  // `name` is also the file stem: "server" writes server.csr and reads the server.ext made above,
  // so the two must agree. The serials differ because a CRL identifies a certificate by its
  // serial: revoking 1001 leaves 1002 valid.
  struct Leaf {
    const char* name;
    const char* subject;
    const char* serial;
    const std::string& cert;
    const std::string& key;
  };
  const Leaf leaves[] = {
      {"server", "/CN=localhost", "1001", serverCert_, serverKey_},
      {"other-host", "/CN=other.invalid", "1002", otherHostCert_, otherHostKey_},
  };
  for (const Leaf& leaf : leaves) {
    const std::string csr = d + leaf.name + ".csr";
    run(std::string(leaf.name) + " key and request",
        with({"req", "-new", "-config", config, "-keyout", leaf.key, "-out", csr, "-subj", leaf.subject}, newKey));
    run(std::string(leaf.name) + " certificate",
        {"x509", "-req", "-in", csr, "-CA", caCert_, "-CAkey", caKey_, "-set_serial", leaf.serial, "-days", "30",
         "-sha256", "-extfile", d + leaf.name + ".ext", "-out", leaf.cert});
  }

  // A CRL lists what the database marks as revoked at that moment, so the empty one must be
  // generated before the revocation and the other after it.
  const std::vector<std::string> signer = {"-config", config, "-keyfile", caKey_, "-cert", caCert_};
  run("empty CRL", with({"ca", "-gencrl", "-out", emptyCrl_}, signer));
  run("revoking the server certificate", with({"ca", "-revoke", serverCert_, "-crl_reason", "keyCompromise"}, signer));
  run("revoking CRL", with({"ca", "-gencrl", "-out", revokingCrl_}, signer));
  return error_.empty();
}

}  // namespace testing_support
