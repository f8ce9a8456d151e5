// HTTPS through Http's settings against a TLS server on loopback with certificates of a test CA:
// which chains are trusted, which are refused and for what reason.

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/net/curl_transport.h"
#include "platform/net/http.h"
#include "tests/platform/net/loopback_server.h"
#include "tests/support/test_ca.h"

namespace {

using engine::Http;
using testing::HasSubstr;

class HttpsTest : public ::testing::Test {
 protected:
  // The CA bundle and CRL are set through static calls and outlast a test, so both are cleared
  // here; otherwise the next test would start with this one's trust settings.
  void TearDown() override {
    Http::SetCaBundle("");
    Http::SetCrlFile("");
  }

  struct Outcome {
    engine::HttpResult result;
    std::size_t requestsSeen = 0;
  };

  // Serves `cert` over TLS and posts to it through Http with the settings in place.
  Outcome PostOverTls(const std::string& cert, const std::string& key, std::string_view host = "127.0.0.1") {
    Outcome out;
    net_test::LoopbackServer server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    // Start() has already recorded a test failure, so the caller just gets a default result and
    // zero requests.
    if (!server.Start()) return out;
    {
      // The inner scope destroys the transport before the count is read and while the server,
      // declared outside it, is still running.
      engine::ScopedHttpTransport transport(std::make_unique<engine::CurlTransport>());
      auto call = Http::Post(server.Url("/record", host), engine::Form().Add("k", "v"), {.timeoutSeconds = 5});
      EXPECT_TRUE(net_test::DriveUntilDone(Http::transport(), call));
      out.result = call->result();
    }
    out.requestsSeen = server.requestCount();
    return out;
  }

  testing_support::TestCa ca;
};

TEST_F(HttpsTest, CaBundleTrustsTheTestCaForEveryNameTheCertificateGives) {
  ASSERT_TRUE(ca.ok()) << ca.error();
  Http::SetCaBundle(ca.caCert());
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const Outcome out = PostOverTls(ca.serverCert(), ca.serverKey(), host);
    EXPECT_EQ(out.result.error, "");
    EXPECT_EQ(out.result.status, 200);
    EXPECT_EQ(out.result.body, "ok");
    EXPECT_EQ(out.requestsSeen, 1u);
  }
}

TEST_F(HttpsTest, UntrustedOrRevokedPeersAreRefusedBeforeAnythingIsSent) {
  ASSERT_TRUE(ca.ok()) << ca.error();
  struct Case {
    const char* what;
    std::string cert, key;
    std::string caBundle;  // empty: the system's CAs
    std::string crl;
    const char* reason;    // a phrase of the error that names why
  };
  // Each row departs from the accepted setup in one respect, so its error can be pinned to that
  // cause.
  const Case cases[] = {
      {"certificate for another host", ca.otherHostCert(), ca.otherHostKey(), ca.caCert(), "", "subject name"},
      {"CA not trusted by the system", ca.serverCert(), ca.serverKey(), "", "", "local issuer"},
      {"certificate revoked by the CRL", ca.serverCert(), ca.serverKey(), ca.caCert(), ca.revokingCrl(), "revoked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are written on every pass because they persist: the second row would otherwise
    // still trust the CA set by the first.
    Http::SetCaBundle(c.caBundle);
    Http::SetCrlFile(c.crl);
    const Outcome out = PostOverTls(c.cert, c.key);
    EXPECT_EQ(out.result.status, 0);
    EXPECT_EQ(out.result.body, "");
    EXPECT_THAT(out.result.error, HasSubstr(c.reason));
    // Status 0 would also fit a lost answer; the server's own count shows that the POST never
    // reached the route.
    EXPECT_EQ(out.requestsSeen, 0u);
  }
}

TEST_F(HttpsTest, CrlThatRevokesNothingLetsTheCertificateThrough) {
  ASSERT_TRUE(ca.ok()) << ca.error();
  Http::SetCaBundle(ca.caCert());
  Http::SetCrlFile(ca.emptyCrl());
  const Outcome out = PostOverTls(ca.serverCert(), ca.serverKey());
  EXPECT_EQ(out.result.error, "");
  EXPECT_EQ(out.result.status, 200);
  EXPECT_EQ(out.requestsSeen, 1u);
}

TEST(TestCa, WithoutOpensslTheTestFailsSayingSo) {
  const char* path = ::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = path != nullptr ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  // Passes only if the block produces exactly one nonfatal failure with this text, so TestCa must
  // report the missing command itself and the EXPECT_FALSE inside must hold.
  EXPECT_NONFATAL_FAILURE(
      {
        testing_support::TestCa ca;
        EXPECT_FALSE(ca.ok());
      },
      "openssl command is not on PATH");
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
