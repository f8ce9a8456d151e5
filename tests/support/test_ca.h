#pragma once
// TestCa: a throwaway certificate authority for HTTPS tests, made with the `openssl` command in a
// temporary folder of its own (removed again with the object). It holds PEM files only:
//
//   caCert()                     the CA's self-signed certificate: the bundle a client trusts
//                                (engine::Http::SetCaBundle(ca.caCert()))
//   serverCert(), serverKey()    signed by the CA for DNS:localhost and IP:127.0.0.1
//   otherHostCert(), otherHostKey()
//                                signed by the CA for DNS:other.invalid only: a trusted chain that
//                                names the wrong host
//   revokingCrl()                a CRL of the CA that revokes serverCert()
//   emptyCrl()                   a CRL of the CA that revokes nothing
//
// Usage:
//
//   testing_support::TestCa ca;
//   ASSERT_TRUE(ca.ok()) << ca.error();
//   httplib::SSLServer server(ca.serverCert().c_str(), ca.serverKey().c_str());
//
// A step that fails (openssl missing from PATH, a command exiting non-zero) fails the current test
// with the command line and what openssl wrote, and leaves ok() false; the paths are then not to
// be used. Certificates are valid from now for 30 days. The keys are unencrypted P-256 keys.

#include <string>

namespace testing_support {

class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  // Empty when ok(); otherwise the failed step, its command line and openssl's output.
  [[nodiscard]] const std::string& error() const { return error_; }

  // The folder holding every file below.
  [[nodiscard]] const std::string& dir() const { return dir_; }
  [[nodiscard]] const std::string& caCert() const { return caCert_; }
  [[nodiscard]] const std::string& serverCert() const { return serverCert_; }
  [[nodiscard]] const std::string& serverKey() const { return serverKey_; }
  [[nodiscard]] const std::string& otherHostCert() const { return otherHostCert_; }
  [[nodiscard]] const std::string& otherHostKey() const { return otherHostKey_; }
  [[nodiscard]] const std::string& revokingCrl() const { return revokingCrl_; }
  [[nodiscard]] const std::string& emptyCrl() const { return emptyCrl_; }

 private:
  bool Make();

  std::string error_;
  std::string dir_;
  std::string caCert_, caKey_;
  std::string serverCert_, serverKey_;
  std::string otherHostCert_, otherHostKey_;
  std::string revokingCrl_, emptyCrl_;
};

}  // namespace testing_support
