#include "support/WebFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

void addExtension(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`: a CA when `issuer` is null (self-signed), else a server certificate
// for `altNames` signed by the issuer.
Cert makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, const char* altNames,
              long serial) {
    Cert cert(X509_new());
    require(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    if (!issuer) {
        addExtension(cert.get(), ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), ctx, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), ctx, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), ctx, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), ctx, NID_subject_alt_name, altNames);
        addExtension(cert.get(), ctx, NID_authority_key_identifier, "keyid");
    }
    require(X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void writeCert(const std::filesystem::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "open for writing");
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    require(ok, "PEM_write_X509");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "open for writing");
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    require(ok, "PEM_write_PrivateKey");
}

struct Pki {
    TempDir dir;
    TestPki files;

    Pki() {
        Key caKey(EVP_EC_gen("P-256"));
        Key otherCaKey(EVP_EC_gen("P-256"));
        require(caKey && otherCaKey, "key generation");
        Cert ca = makeCert(caKey.get(), "Ringroll Test CA", nullptr, nullptr, nullptr, 1);
        Cert otherCa = makeCert(otherCaKey.get(), "Ringroll Untrusted CA", nullptr, nullptr, nullptr, 2);
        files.caFile = (dir / "ca.pem").string();
        writeCert(files.caFile, ca.get());

        auto leaf = [&](const std::string& name, const char* altNames, X509* issuer, EVP_PKEY* issuerKey,
                        long serial) {
            Key key(EVP_EC_gen("P-256"));
            require(key != nullptr, "key generation");
            Cert cert = makeCert(key.get(), "localhost", issuer, issuerKey, altNames, serial);
            TestPki::Pair pair{(dir / (name + ".pem")).string(), (dir / (name + ".key")).string()};
            writeCert(pair.cert, cert.get());
            writeKey(pair.key, key.get());
            return pair;
        };
        files.good = leaf("good", "DNS:localhost,IP:127.0.0.1", ca.get(), caKey.get(), 10);
        files.wrongHost = leaf("wrong-host", "DNS:other.example", ca.get(), caKey.get(), 11);
        files.untrusted =
            leaf("untrusted", "DNS:localhost,IP:127.0.0.1", otherCa.get(), otherCaKey.get(), 12);
    }
};

}  // namespace

const TestPki& testPki() {
    static const Pki pki;
    return pki.files;
}

int stepUntil(tavo::platform::WebClient& client, tavo::platform::FrameRunner& frames,
              const std::function<bool()>& until, int maxFrames) {
    int steps = 0;
    while (!until() && steps < maxFrames) {
        client.step();
        frames.step(1.0 / 60.0);
        ++steps;
        if (!until()) client.wait(std::chrono::milliseconds(2));
    }
    return steps;
}

int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace testsupport
